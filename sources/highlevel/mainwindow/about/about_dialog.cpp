/*
 * Builds the fixed-size about box: logo, title, version, notice, a link button and an OK button in
 * one grid. The constructor sets fonts, picture and connections once, while retranslateUi() sets
 * the texts and runs again on each language change. The logo is rendered from an SVG resource that
 * has to be registered before it is opened.
 */
#include "highlevel/mainwindow/about/about_dialog.h"

#include "global/app_version.h"
#include "global/maker_addresses.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDate>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include <mutex>

// Resources of a static library are not registered on their own.
static void registerAboutResources()
{
    // The flag is shared by all calls, so opening the dialog again does not register the resource
    // twice.
    static std::once_flag registered;
    std::call_once(registered, [] { Q_INIT_RESOURCE(about); });
}

namespace {

// The logo at the given width, drawn at that size so it stays sharp.
QPixmap logoPicture(int width)
{
    registerAboutResources();
    QSvgRenderer renderer(QStringLiteral(":/icons/logo_about"));
    // A missing or broken logo gives a null pixmap, and the dialog opens without a picture.
    if (!renderer.isValid())
        return QPixmap();
    const QSize natural = renderer.defaultSize();
    // Keeps the proportions in whole numbers: for width 100 and a natural size of 200 x 80 the
    // height is 100 * 80 / 200 = 40. Multiplying first matters, since 80 / 200 alone would be 0. A
    // natural width of 0 gives a square instead of a division by zero.
    const int height = natural.width() > 0 ? width * natural.height() / natural.width() : width;
    QPixmap picture(width, height);
    // A new QPixmap has undefined content, so it is cleared before the logo is drawn over it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return picture;
}

QFont dialogFont(int pixel_size)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixel_size);
    return font;
}

} // namespace

// The labels and buttons are members with the dialog as parent. They are destroyed before the
// QDialog base, and so have left its child list before it deletes its children. The grid is
// created with new and is deleted by the dialog.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), grid(new QGridLayout(this)), logo(this), title(this), version(this), notice(this),
      link(this, Vel_widgets::Vel_icon_id::chain, QString()),
      ok(this, Vel_widgets::Vel_icon_id::check, QString())
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(500, 250);
    setStyleSheet(QStringLiteral("background-color: %1;border: none; color: %2;")
                      .arg(Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Background).name(),
                           Vel_widgets::Vel_color::getColor(Vel_widgets::Vel_color::Role::Text).name()));
    title.setFont(dialogFont(18));
    version.setFont(dialogFont(14));
    notice.setFont(dialogFont(14));
    logo.setPixmap(logoPicture(logo_width));

    grid->addWidget(&logo, 0, 0, 2, 1, Qt::AlignCenter);
    grid->addWidget(&title, 0, 1, 1, 2, Qt::AlignCenter);
    grid->addWidget(&version, 1, 1, 1, 2, Qt::AlignCenter);
    grid->addWidget(&notice, 2, 0, 1, 3, Qt::AlignCenter);
    grid->addWidget(&link, 3, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(&ok, 3, 2, 1, 1, Qt::AlignCenter);

    ok.setDefault(true);
    retranslateUi();
    connect(&ok, &QPushButton::clicked, this, &QDialog::close);
    connect(&link, &QPushButton::clicked, this, &AboutDialog::onLinkClicked);
}

void AboutDialog::onLinkClicked()
{
    QDesktopServices::openUrl(maker_addresses::homePage());
}

void AboutDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void AboutDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape takes the same close() as the OK button. Other keys go to QDialog, which lets Return
    // press the default button.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutDialog::retranslateUi()
{
    setWindowTitle(tr("%1 - About").arg(AppVersion::name()));
    title.setText(tr("<center>%1<br>By VELOMAR</center>").arg(AppVersion::name()));
    version.setText(tr("%1 version %2").arg(AppVersion::name(), AppVersion::version()));
    notice.setText(tr("%1 is provided as is, without warranty of any kind.\nCopyright Velomar, %2")
                       .arg(AppVersion::name())
                       .arg(QDate::currentDate().year()));
    link.setText(tr("See VELOMAR online"));
    // Log names stay outside tr(), so they are the same in every language.
    link.setLogName(QStringLiteral("Aboutwindow/link"));
    ok.setText(tr("OK"));
    ok.setLogName(QStringLiteral("Aboutwindow/OK"));
}
