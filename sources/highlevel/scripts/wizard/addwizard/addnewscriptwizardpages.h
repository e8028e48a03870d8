#pragma once

#include <QWizardPage>

class QLabel;
class QTextEdit;

namespace Vel_widgets {
class Vel_checkbox;
class Vel_combobox;
class Vel_infobox;
class Vel_lineedit;
} // namespace Vel_widgets

// The pages of the new-script wizard. Each page sets its values each time
// it is entered with Next; Back resets the fields of the page left behind.

// Page 0: the file name, checked against the user script library folder.
class AddNewScriptWizardPageName : public QWizardPage
{
    Q_OBJECT

public:
    explicit AddNewScriptWizardPageName(QWidget* parent);

    void initializePage() override;
    // Next stays off while the name cannot be used, also when the page is
    // entered with a name that is already taken.
    bool isComplete() const override;

    Vel_widgets::Vel_lineedit* nameEdit() const { return edit; }
    Vel_widgets::Vel_infobox* infoBox() const { return info; }

signals:
    void readyForNext(bool enabled);

public slots:
    void onNameFileChanged(const QString& name);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title;
    QLabel* label;
    Vel_widgets::Vel_lineedit* edit;
    QLabel* extension;
    Vel_widgets::Vel_infobox* info;
    bool usable = false;
};

// Page 1: the header values of the new script.
class AddNewScriptWizardPageMetaInfo : public QWizardPage
{
    Q_OBJECT

public:
    explicit AddNewScriptWizardPageMetaInfo(QWidget* parent);

    void initializePage() override;

    Vel_widgets::Vel_lineedit* protocolEdit() const { return protocol; }
    Vel_widgets::Vel_lineedit* authorEdit() const { return author; }
    Vel_widgets::Vel_lineedit* urlEdit() const { return url; }
    QTextEdit* descriptionEdit() const { return description; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title;
    QLabel* protocol_label;
    QLabel* author_label;
    QLabel* url_label;
    QLabel* description_label;
    Vel_widgets::Vel_lineedit* protocol;
    Vel_widgets::Vel_lineedit* author;
    Vel_widgets::Vel_lineedit* url;
    QTextEdit* description;
};

// Page 2: the function templates and the builder object to import, chosen
// among the library's builder-object scripts as they were when the wizard
// was built.
class AddNewScriptWizardPagePrepareCode : public QWizardPage
{
    Q_OBJECT

public:
    explicit AddNewScriptWizardPagePrepareCode(QWidget* parent);

    void createUI();
    void initializePage() override;

    Vel_widgets::Vel_checkbox* decoderBox() const { return decoder; }
    Vel_widgets::Vel_checkbox* triggerBox() const { return trigger; }
    Vel_widgets::Vel_checkbox* signalBox() const { return signal_box; }
    Vel_widgets::Vel_checkbox* demoBox() const { return demo; }
    Vel_widgets::Vel_combobox* builderCombo() const { return builder; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title = nullptr;
    Vel_widgets::Vel_checkbox* decoder = nullptr;
    Vel_widgets::Vel_checkbox* trigger = nullptr;
    Vel_widgets::Vel_checkbox* signal_box = nullptr;
    Vel_widgets::Vel_checkbox* demo = nullptr;
    QLabel* builder_label = nullptr;
    Vel_widgets::Vel_combobox* builder = nullptr;
    Vel_widgets::Vel_infobox* info = nullptr;
};
