#pragma once

#include <QVariant>
#include <QWizardPage>

class ProtocolsSupportedListView;
class QLabel;
class QVBoxLayout;

namespace Vel_widgets {
class Vel_button;
}

// Page 0 of the decoder wizard when adding: the decoder scripts of the
// library to choose from. The chosen one travels to the first configuration
// page in the field "ListDecoderRow".
class DecoderWizardPageList : public QWizardPage
{
    Q_OBJECT

public:
    explicit DecoderWizardPageList(QWidget* parent);

    ProtocolsSupportedListView* list() const { return list_; }
    Vel_widgets::Vel_button* managerButton() const { return button; }
    // The file of the script at that position of the list's snapshot.
    QString scriptPath(int row) const;

    void initializePage() override;
    // Only with a chosen script: the wizard's own button update keeps Next off too.
    bool isComplete() const override;

signals:
    void readyForNext(bool enabled);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onManagerClicked();
    void onDoubleClicked(QVariant variant);

private:
    void retranslate();

    QVBoxLayout* layout;
    QLabel* title;
    Vel_widgets::Vel_button* button;
    ProtocolsSupportedListView* list_;
};
