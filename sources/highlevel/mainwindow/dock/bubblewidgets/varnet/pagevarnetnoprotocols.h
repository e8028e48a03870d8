#pragma once

// The trigger editor's page shown for a protocol trigger in a workspace
// without protocol decoders: it says so and offers to add one. The editor
// never applies it.

#include <QWidget>

class QLabel;
class Workspace;

namespace Vel_widgets {
class Vel_button;
}

class PageVarnetNoProtocols : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetNoProtocols(QWidget* parent);
    void themeChanged();

    QLabel* title() const { return title_; }
    QLabel* text() const { return text_; }
    Vel_widgets::Vel_button* addButton() const { return button_; }

public slots:
    void initialize(Workspace* ws) { workspace_ = ws; }
    // Runs the decoder wizard on the workspace; nothing without one.
    void onAddProtocoleClicked();

signals:
    void maintainThisBubbleShown(bool shown);
    // The wizard added this decoder to the workspace.
    void decoderAdded(quint64 decoder_id);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    Workspace* workspace_ = nullptr;
    QLabel* title_;
    QLabel* text_;
    Vel_widgets::Vel_button* button_;
};
