#pragma once

#include <QWizard>

class QComboBox;

// The new-script wizard: asks for the file name, protocol name, author,
// description and the kinds of script to create. Its callers read the
// fields "FileName", "ProtocolName", "AuthorName", "AuthorURL",
// "Description", "TemplateDecoder", "TemplateTrigger", "TemplateBuildSignal",
// "TemplateBuildDemo" and "BuilderTemplateScriptFileName" after exec().
class AddNewScriptWizard : public QWizard
{
    Q_OBJECT

public:
    explicit AddNewScriptWizard(QWidget* parent = nullptr);
};
