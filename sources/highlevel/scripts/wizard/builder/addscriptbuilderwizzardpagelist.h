#pragma once

#include <QVariant>
#include <QWizardPage>

class ProtocolsSupportedListView;
class QLabel;
class QVBoxLayout;

// Page 0 of the builder wizard when adding: the signal-builder (or
// pattern-generator) scripts of the library to choose from; the chosen one
// travels to the first configuration page in the field "ListDecoderRow".
// It also starts new script files: the new-script wizard, then the file in
// the outside code editor.
class AddScriptBuilderWizzard_Page_List_script : public QWizardPage
{
    Q_OBJECT

public:
    AddScriptBuilderWizzard_Page_List_script(QWidget* parent, bool oci);

    ProtocolsSupportedListView* list() const { return list_; }
    QLabel* titleLabel() const { return title; }
    // The file of the script at that position of the list's snapshot.
    QString scriptPath(int row) const;

    void initializePage() override;
    void cleanupPage() override;
    int nextId() const override;
    // Only with a chosen script, so that the wizard's own update keeps Next off too.
    bool isComplete() const override;

public slots:
    // The wizard's "Create a new script": a new file in the user script
    // folder from the new-script wizard, opened in the outside editor. A
    // file that cannot be created is reported and opens nothing.
    void onCreateClicked();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void readyForNext(bool enabled);
    void onDoubleClicked(QVariant variant);
    void ensureIfAtomIsUsed();
    void openFileWithAtom(QString path);

private:
    void retranslate();

    QVBoxLayout* layout;
    QLabel* title;
    ProtocolsSupportedListView* list_;
};
