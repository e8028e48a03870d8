#pragma once

#include "vel_widgets/controls/vel_button.h"

#include <QDialog>
#include <QLabel>

class QGridLayout;

// The application's name, version and notice, the maker's logo and a link
// to the maker's home page. Fixed size; Escape and OK close it.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent);

    // Parts, for tests and look checks.
    const QLabel& logoLabel() const { return logo; }
    const QLabel& titleLabel() const { return title; }
    const QLabel& versionLabel() const { return version; }
    const QLabel& noticeLabel() const { return notice; }
    Vel_widgets::Vel_button& linkButton() { return link; }
    Vel_widgets::Vel_button& okButton() { return ok; }

    static constexpr int logo_width = 100;

public slots:
    // Opens the maker's home page in the desktop's browser.
    void onLinkClicked();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslateUi();

    QGridLayout* grid;
    QLabel logo;
    QLabel title;
    QLabel version;
    QLabel notice;
    Vel_widgets::Vel_button link;
    Vel_widgets::Vel_button ok;
};
