#pragma once

#include "features/scripting/maker.h"

#include <QWizard>

class AddNewScriptWizardPageName;
class AddNewScriptWizardPageMetaInfo;
class AddNewScriptWizardPagePrepareCode;

namespace Vel_widgets {
class Vel_button;
}

// The three-page wizard that collects what a new script file of the user
// script library is made of: its file name (page 0), the header values
// (page 1) and the function templates, with an optional builder object to
// import (page 2). It writes nothing: the caller runs it, and when it is
// accepted takes makeScriptMaker() and creates the file.
//
// Fields: "FileName", "ProtocolName", "AuthorName", "AuthorURL",
// "Description", "TemplateDecoder", "TemplateTrigger", "TemplateBuildSignal",
// "TemplateBuildDemo", "BuilderTemplateScriptFileName".
class AddNewScriptWizard : public QWizard
{
    Q_OBJECT

public:
    explicit AddNewScriptWizard(QWidget* parent = nullptr);

    // The new script as the fields describe it: the file name with ".js",
    // the header values and the template kinds; a chosen builder object
    // adds the signal-builder kind and names the builder's file.
    script::maker makeScriptMaker() const;

    AddNewScriptWizardPageName* namePage() const { return name_page; }
    AddNewScriptWizardPageMetaInfo* metaInfoPage() const { return meta_page; }
    AddNewScriptWizardPagePrepareCode* prepareCodePage() const { return code_page; }
    Vel_widgets::Vel_button* nextButton() const { return next_button; }
    Vel_widgets::Vel_button* backButton() const { return back_button; }
    Vel_widgets::Vel_button* finishButton() const { return finish_button; }
    Vel_widgets::Vel_button* cancelButton() const { return cancel_button; }

private:
    Vel_widgets::Vel_button* finish_button;
    Vel_widgets::Vel_button* help_button;
    Vel_widgets::Vel_button* back_button;
    Vel_widgets::Vel_button* next_button;
    Vel_widgets::Vel_button* cancel_button;
    AddNewScriptWizardPageName* name_page;
    AddNewScriptWizardPageMetaInfo* meta_page;
    AddNewScriptWizardPagePrepareCode* code_page;
};
