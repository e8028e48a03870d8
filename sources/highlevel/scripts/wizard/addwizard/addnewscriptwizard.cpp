/*
 * Builds the frame of the new-script wizard and turns its answers into a script::maker. The pages
 * register their input widgets as named fields, and makeScriptMaker reads them back by those names
 * alone, so the strings here and in the pages must stay the same. The name page also drives the
 * Next button directly through readyForNext. Nothing is created on disk here.
 */
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizard.h"

#include "features/scripting/library.h"
#include "global/app_version.h"
#include "highlevel/scripts/wizard/addwizard/addnewscriptwizardpages.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QFileInfo>
#include <QVariant>

AddNewScriptWizard::AddNewScriptWizard(QWidget* parent) : QWizard(parent)
{
    using Vel_widgets::Vel_button;
    using Vel_widgets::Vel_icon_id;
    finish_button = new Vel_button(this, Vel_icon_id::check, tr("Finish"), false);
    help_button = new Vel_button(this, Vel_icon_id::life_ring, tr("Help"), false);
    back_button = new Vel_button(this, Vel_icon_id::arrow_left, tr("Back"), false);
    next_button = new Vel_button(this, Vel_icon_id::arrow_right, tr("Next"), false);
    cancel_button = new Vel_button(this, Vel_icon_id::ban, tr("Cancel"), false);
    finish_button->setLogName(QStringLiteral("AddNewScriptWizard/Finish"));
    help_button->setLogName(QStringLiteral("AddNewScriptWizard/Help"));
    back_button->setLogName(QStringLiteral("AddNewScriptWizard/Back"));
    next_button->setLogName(QStringLiteral("AddNewScriptWizard/Next"));
    cancel_button->setLogName(QStringLiteral("AddNewScriptWizard/Cancel"));
    // setButton hands the button to QWizard, which puts it in place of its own and connects it to
    // the matching wizard action.
    setButton(QWizard::FinishButton, finish_button);
    setButton(QWizard::HelpButton, help_button);
    setButton(QWizard::BackButton, back_button);
    setButton(QWizard::NextButton, next_button);
    setButton(QWizard::CancelButton, cancel_button);

    // The page constructors register their fields before the pages belong to a wizard; Qt holds
    // these back until setPage below, and only then does field() find them.
    name_page = new AddNewScriptWizardPageName(this);
    meta_page = new AddNewScriptWizardPageMetaInfo(this);
    code_page = new AddNewScriptWizardPagePrepareCode(this);

    using Vel_widgets::Vel_color;
    setWizardStyle(QWizard::ClassicStyle);
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(Vel_color::Role::Background).name(),
                           Vel_color::getColor(Vel_color::Role::Text).name()));
    setMinimumSize(600, 500);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(AppVersion::name() + QStringLiteral(": ") + tr("Create a new Script file"));
    setOption(QWizard::HaveHelpButton, true);
    // The stretch keeps Help at the left edge and pushes the other buttons to the right.
    setButtonLayout({QWizard::HelpButton, QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                     QWizard::FinishButton, QWizard::CancelButton});

    // The ids also give the order: QWizard starts at the lowest id and Next goes to the next
    // higher one.
    setPage(0, name_page);
    setPage(1, meta_page);
    setPage(2, code_page);
    connect(name_page, &AddNewScriptWizardPageName::readyForNext, next_button, &QWidget::setEnabled);
}

script::maker AddNewScriptWizard::makeScriptMaker() const
{
    script::maker maker;
    // The name page checks the name with the same ".js" added, so the file tested there is the one
    // named here: "New protocol" becomes "New protocol.js".
    maker.file_name = field(QStringLiteral("FileName")).toString() + QStringLiteral(".js");
    maker.name = field(QStringLiteral("ProtocolName")).toString();
    maker.author = field(QStringLiteral("AuthorName")).toString();
    maker.url = field(QStringLiteral("AuthorURL")).toString();
    maker.description = field(QStringLiteral("Description")).toString();
    // Each check box field is paired with the capability it stands for. The table order is the
    // order in the maker: with decoder and demo ticked, capabilities holds decoder, then
    // demo_builder.
    const std::pair<const char*, script::capability> kinds[] = {
        {"TemplateDecoder", script::capability::decoder},
        {"TemplateTrigger", script::capability::trigger},
        {"TemplateBuildSignal", script::capability::signal_builder},
        {"TemplateBuildDemo", script::capability::demo_builder},
    };
    for (const auto& kind : kinds) {
        // field() returns an invalid variant for an unknown name, which reads as false, so a
        // renamed field would silently drop its template.
        if (field(QLatin1String(kind.first)).toBool())
            maker.capabilities.push_back(kind.second);
    }
    const QString builder = field(QStringLiteral("BuilderTemplateScriptFileName")).toString();
    // "None" is the untranslated first entry of the page's combo box; translating it on one side
    // only would make it count as a builder's name.
    if (builder != QLatin1String("None")) {
        // Importing a builder object only makes sense in signal-building code.
        maker.capabilities.push_back(script::capability::signal_builder);
        // The combo box holds names only, so the file is looked up again by name among the builder
        // objects. If two share the name, the later one in the list decides; if none matches any
        // more, builder_template keeps its initial value.
        for (const script::descriptor& d : script::library::instance().get_scripts(false)) {
            if (d.has_capability(script::capability::builder_object) && d.name == builder)
                maker.builder_template = QFileInfo(d.file_name).fileName();
        }
    }
    return maker;
}
