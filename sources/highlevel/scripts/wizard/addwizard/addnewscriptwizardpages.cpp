/*
 * Builds the three pages of the new-script wizard and gives their fields starting values. Each
 * constructor creates the widgets, registers the fields that the wizard later reads, and ends by
 * filling in the texts through retranslate, which runs again on each language change. The name
 * page checks every edit against the script library and keeps the verdict in usable, which
 * isComplete hands to QWizard. The last page takes its list of builder objects from the script
 * library once, while it is being built.
 */
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizardpages.h"

#include "features/scripting/library.h"
#include "features/scripting/source.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/theme/vel_color.h"

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWizard>

namespace {

// A size in pixels, not points, so the text does not grow with the screen's DPI setting.
QFont new_script_font(int pixel_size)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixel_size);
    return font;
}

// The label starts empty; the page's retranslate gives it its text.
QLabel* new_script_label(QWidget* parent, int pixel_size)
{
    auto* label = new QLabel(parent);
    label->setFont(new_script_font(pixel_size));
    return label;
}

} // namespace

// ---- name ------------------------------------------------------------------

AddNewScriptWizardPageName::AddNewScriptWizardPageName(QWidget* parent)
    : QWizardPage(parent), title(new_script_label(this, 18)), label(new_script_label(this, 14)),
      edit(new Vel_widgets::Vel_lineedit(this)), extension(new_script_label(this, 14)),
      info(new Vel_widgets::Vel_infobox(this, tr("This file name already exist.")))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->addWidget(label, 0);
    row->addWidget(edit, 1);
    row->addWidget(extension, 0);
    layout->addLayout(row);
    layout->addWidget(info);
    layout->addStretch(1);

    // No property is named, so QWizard uses its default for a line edit, the text; the field
    // therefore holds the name without ".js".
    registerField(QStringLiteral("FileName"), edit);
    connect(edit, &QLineEdit::textChanged, this, &AddNewScriptWizardPageName::onNameFileChanged);
    retranslate();
}

void AddNewScriptWizardPageName::initializePage()
{
    edit->setFocus();
    // When this changes the text, textChanged already runs the check; the direct call below covers
    // the case where the text was the same.
    edit->setText(QStringLiteral("New protocol"));
    // The same text gives no change signal: check it anyway.
    onNameFileChanged(edit->text());
    // wizard() is null while the page belongs to no QWizard. This runs on entry with Next or at
    // the start, not on return with Back.
    if (QWizard* frame = wizard()) {
        if (QAbstractButton* help = frame->button(QWizard::HelpButton))
            help->hide();
    }
}

bool AddNewScriptWizardPageName::isComplete() const
{
    // Returns the stored verdict and does not touch the disk; QWizard may ask at any time, and
    // asks again after completeChanged.
    return usable;
}

// Runs on every change of the text and at page entry. It finds the first problem that applies, or
// none, and passes the result on to the info box, the Next button and QWizard.
void AddNewScriptWizardPageName::onNameFileChanged(const QString& name)
{
    // The library resolves the name to a path, so the check looks at a place in the script folder
    // and not in the current directory.
    const script::source target = script::library_source(name + QStringLiteral(".js"));
    QString problem;
    // The order counts: an empty name would otherwise be tested as the file ".js", and a refused
    // target must not get as far as the look at the disk.
    if (name.isEmpty())
        problem = tr("File name is empty");
    else if (target.refused)
        // "../" or an absolute path would write outside the library.
        problem = tr("File name must stay in the script folder");
    else if (QFile::exists(target.file.filePath()))
        problem = tr("File name already existe");
    // Must be set before the signals below: completeChanged makes QWizard call isComplete, which
    // returns this value.
    usable = problem.isEmpty();
    info->setText(problem);
    info->setVisible(!usable);
    emit readyForNext(usable);
    emit completeChanged();
}

void AddNewScriptWizardPageName::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed; texts set once in the
    // constructor would stay in the old language.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWizardPage::changeEvent(event);
}

void AddNewScriptWizardPageName::retranslate()
{
    title->setText(tr("Create a new Script file"));
    label->setText(tr("File name:"));
    // Not passed through tr(): it shows the fixed ending that makeScriptMaker adds to the name.
    extension->setText(QStringLiteral(".js"));
}

// ---- meta info -------------------------------------------------------------

AddNewScriptWizardPageMetaInfo::AddNewScriptWizardPageMetaInfo(QWidget* parent)
    : QWizardPage(parent), title(new_script_label(this, 18)), protocol_label(new_script_label(this, 14)),
      author_label(new_script_label(this, 14)), url_label(new_script_label(this, 14)),
      description_label(new_script_label(this, 14)), protocol(new Vel_widgets::Vel_lineedit(this)),
      author(new Vel_widgets::Vel_lineedit(this)), url(new Vel_widgets::Vel_lineedit(this)),
      description(new QTextEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(20);
    auto* grid = new QGridLayout;
    grid->addWidget(protocol_label, 0, 0);
    grid->addWidget(protocol, 0, 1);
    grid->addWidget(author_label, 1, 0);
    grid->addWidget(author, 1, 1);
    grid->addWidget(url_label, 2, 0);
    grid->addWidget(url, 2, 1);
    // The description's label and box each take a full row across both columns, below the three
    // label and edit pairs.
    grid->addWidget(description_label, 3, 0, 1, 2);
    grid->addWidget(description, 4, 0, 1, 2);
    layout->addLayout(grid);
    layout->addStretch(1);

    using Vel_widgets::Vel_color;
    description->setFont(new_script_font(14));
    // Pasted formatting is dropped, in keeping with the field below, which reads plain text.
    description->setAcceptRichText(false);
    description->setStyleSheet(QStringLiteral("QTextEdit{background-color: %1;color: %2;border: 1px solid %3;"
                                              "border-radius: 4px;}QAbstractScrollArea::corner {background: "
                                              "none;border: none;}")
                                   .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                                        Vel_color::getColor(Vel_color::Role::Text).name(),
                                        Vel_color::getColor(Vel_color::Role::Disabled).name()));
    // The scroll area takes ownership of the new bar and deletes the one it had.
    description->setVerticalScrollBar(new Vel_widgets::Vel_scrollbar(description));
    description->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    registerField(QStringLiteral("ProtocolName"), protocol);
    registerField(QStringLiteral("AuthorName"), author);
    registerField(QStringLiteral("AuthorURL"), url);
    // QWizard has no default property for a QTextEdit, so the property and its change signal are
    // named here; without them the field could not be read.
    registerField(QStringLiteral("Description"), description, "plainText", SIGNAL(textChanged()));
    retranslate();
}

void AddNewScriptWizardPageMetaInfo::initializePage()
{
    // Entering with Next sets these again, so earlier entries do not survive. The description gets
    // no starting text.
    protocol->setText(QStringLiteral("New protocol"));
    author->setText(QStringLiteral("Your name"));
    url->setText(QStringLiteral("Your mail"));
}

void AddNewScriptWizardPageMetaInfo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWizardPage::changeEvent(event);
}

void AddNewScriptWizardPageMetaInfo::retranslate()
{
    title->setText(tr("Prepare meta info"));
    protocol_label->setText(tr("Protocol name:"));
    author_label->setText(tr("Author name:"));
    url_label->setText(tr("Author URL:"));
    description_label->setText(tr("Protocol description:"));
}

// ---- prepare code ----------------------------------------------------------

AddNewScriptWizardPagePrepareCode::AddNewScriptWizardPagePrepareCode(QWidget* parent) : QWizardPage(parent)
{
    createUI();
}

// Meant to run once, from the constructor: a second call would create a second set of widgets and
// register the same field names again.
void AddNewScriptWizardPagePrepareCode::createUI()
{
    title = new_script_label(this, 18);
    decoder = new Vel_widgets::Vel_checkbox(this, QString());
    trigger = new Vel_widgets::Vel_checkbox(this, QString());
    signal_box = new Vel_widgets::Vel_checkbox(this, QString());
    demo = new Vel_widgets::Vel_checkbox(this, QString());
    builder_label = new_script_label(this, 14);
    builder = new Vel_widgets::Vel_combobox(this);
    info = new Vel_widgets::Vel_infobox(this, QString());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(20);
    for (QWidget* box : {decoder, trigger, signal_box, demo})
        layout->addWidget(box);
    auto* row = new QHBoxLayout;
    row->addWidget(builder_label, 0);
    row->addWidget(builder, 1);
    layout->addLayout(row);
    layout->addWidget(info);
    layout->addStretch(1);

    // The builder objects of the library as it is now; the list stays for
    // the wizard's lifetime.
    builder->addItem(QStringLiteral("None"));
    // "None" was added first, so it is the choice until the user picks another. The entries carry
    // the bare script name, which makeScriptMaker uses to find the file.
    for (const script::descriptor& d : script::library::instance().get_scripts(false)) {
        if (d.has_capability(script::capability::builder_object)) {
            qDebug() << "builder object script" << d.name;
            builder->addItem(d.name);
        }
    }

    // makeScriptMaker reads these four as booleans, by the same names.
    registerField(QStringLiteral("TemplateDecoder"), decoder);
    registerField(QStringLiteral("TemplateTrigger"), trigger);
    registerField(QStringLiteral("TemplateBuildSignal"), signal_box);
    registerField(QStringLiteral("TemplateBuildDemo"), demo);
    // The default property of a combo box in QWizard is its index; the name is needed here, since
    // makeScriptMaker compares it with "None" and with script names.
    registerField(QStringLiteral("BuilderTemplateScriptFileName"), builder, "currentText");
    retranslate();
}

void AddNewScriptWizardPagePrepareCode::initializePage()
{
    // A user who changes nothing gets the decoder template alone. The builder choice is not set
    // here.
    decoder->setChecked(true);
    trigger->setChecked(false);
    signal_box->setChecked(false);
    demo->setChecked(false);
}

void AddNewScriptWizardPagePrepareCode::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWizardPage::changeEvent(event);
}

// The combo box entries are left alone: "None" and the script names are compared as text and must
// not change with the language.
void AddNewScriptWizardPagePrepareCode::retranslate()
{
    title->setText(tr("Prepare functions template"));
    decoder->setText(tr("Add template for decoder functions"));
    trigger->setText(tr("Add template for trigger functions"));
    signal_box->setText(tr("Add template for building signals functions"));
    demo->setText(tr("Add template for building demo signals functions"));
    builder_label->setText(tr("Import builder from:"));
    info->setText(tr("Importing a builder object from another scripts lets you save time by using "
                     "ready-to-use functions to generate specific signals, like PWM signals or UART words."));
}
