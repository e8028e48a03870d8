#pragma once

// The trigger editor's page for the external trigger accessory: what the
// mode does, the wiring picture and a button to the accessory's product
// page. Nothing to set: choosing the mode is the whole trigger.

#include <QWidget>

class QLabel;
class SchemaKelvrix;
class Workspace;

namespace Vel_widgets {
class Vel_button;
}

class PageVarnetKelvrix : public QWidget
{
    Q_OBJECT

public:
    explicit PageVarnetKelvrix(QWidget* parent);
    void themeChanged();

    SchemaKelvrix* schema() const { return schema_; }
    Vel_widgets::Vel_button* productButton() const { return button_; }

public slots:
    void initialize(Workspace* ws);
    // Opens the product page in the desktop's browser; a failure is ignored.
    void onGetKelvrix();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    Workspace* workspace_ = nullptr;
    QLabel* title_;
    QLabel* text_;
    SchemaKelvrix* schema_;
    Vel_widgets::Vel_button* button_;
};
