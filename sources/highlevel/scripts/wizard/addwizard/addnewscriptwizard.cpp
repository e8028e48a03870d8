#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"

#include "features/scripting/library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QWizardPage>

namespace {

// One page with every field; a file name is required.
class AddNewScriptPage : public QWizardPage
{
public:
    explicit AddNewScriptPage(QWidget* parent) : QWizardPage(parent)
    {
        setTitle(AddNewScriptWizard::tr("Create a new script"));
        auto* form = new QFormLayout(this);
        auto* file_name = new QLineEdit(this);
        file_name->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_ ]+")), file_name));
        auto* protocol = new QLineEdit(this);
        auto* author = new QLineEdit(this);
        auto* url = new QLineEdit(this);
        auto* description = new QLineEdit(this);
        auto* decoder = new QCheckBox(AddNewScriptWizard::tr("Decoder"), this);
        auto* trigger = new QCheckBox(AddNewScriptWizard::tr("Trigger"), this);
        auto* signal = new QCheckBox(AddNewScriptWizard::tr("Signal builder"), this);
        auto* demo = new QCheckBox(AddNewScriptWizard::tr("Demo signals"), this);
        decoder->setChecked(true);
        auto* builder = new QComboBox(this);
        builder->addItem(QStringLiteral("None"));
        for (const script::descriptor& d : script::library::instance().get_scripts(false)) {
            if (d.has_capability(script::capability::builder_object))
                builder->addItem(d.name);
        }
        form->addRow(AddNewScriptWizard::tr("File name:"), file_name);
        form->addRow(AddNewScriptWizard::tr("Protocol name:"), protocol);
        form->addRow(AddNewScriptWizard::tr("Author:"), author);
        form->addRow(AddNewScriptWizard::tr("Author URL:"), url);
        form->addRow(AddNewScriptWizard::tr("Description:"), description);
        form->addRow(decoder);
        form->addRow(trigger);
        form->addRow(signal);
        form->addRow(demo);
        form->addRow(AddNewScriptWizard::tr("Builder object:"), builder);
        registerField(QStringLiteral("FileName*"), file_name);
        registerField(QStringLiteral("ProtocolName"), protocol);
        registerField(QStringLiteral("AuthorName"), author);
        registerField(QStringLiteral("AuthorURL"), url);
        registerField(QStringLiteral("Description"), description);
        registerField(QStringLiteral("TemplateDecoder"), decoder);
        registerField(QStringLiteral("TemplateTrigger"), trigger);
        registerField(QStringLiteral("TemplateBuildSignal"), signal);
        registerField(QStringLiteral("TemplateBuildDemo"), demo);
        registerField(QStringLiteral("BuilderTemplateScriptFileName"), builder, "currentText");
    }
};

} // namespace

AddNewScriptWizard::AddNewScriptWizard(QWidget* parent) : QWizard(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    addPage(new AddNewScriptPage(this));
}
