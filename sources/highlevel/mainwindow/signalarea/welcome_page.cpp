#include "highlevel/mainwindow/signalarea/welcome_page.h"

#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QtConcurrent>

#include <mutex>
#include <utility>

// Resources of a static library are not registered on their own.
static void registerWelcomePictures()
{
    static std::once_flag registered;
    std::call_once(registered, [] { Q_INIT_RESOURCE(welcome_screen); });
}

static QString randomPicture()
{
    const int number = static_cast<int>(QRandomGenerator::global()->bounded(5)) + 1;
    return QStringLiteral(":/images/welcome_screen/welcome_screen_%1").arg(number);
}

WelcomePage::WelcomePage(QWidget* parent)
    : QWidget(parent), _button(new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString()))
{
    registerWelcomePictures();
    QFont page_font(QStringLiteral("Segoe UI"));
    page_font.setPixelSize(36);
    setFont(page_font);
    _next_picture = randomPicture();
    generateNewPage();
    connect(_button, &Vel_widgets::Vel_button::pressed, this, &WelcomePage::buttonAddClicked);
    retranslate();
}

void WelcomePage::retranslate()
{
    _button->setText(tr("Create Workspace"));
    _button->setLogName(QStringLiteral("Mainwindow/WelcomePage/Create_Workspace"));
    // The button fits itself to its text when painted. The page keeps the
    // size its owner gave it: adjustSize would take it from where the last
    // paint put the button, past the view.
    update();
}

void WelcomePage::generateNewPage()
{
    _picture = std::exchange(_next_picture, randomPicture());
    _image = std::exchange(_next_image, QImage());
    _scaled = QPixmap();
    readNextAhead();
    update();
}

void WelcomePage::readNextAhead()
{
    // The worker holds nothing of the page: a result that comes after the
    // page has gone is dropped with its watcher.
    auto* reading = new QFutureWatcher<QImage>(this);
    const QString path = _next_picture;
    connect(reading, &QFutureWatcher<QImage>::finished, this, [this, reading, path] {
        pictureRead(path, reading->result());
        reading->deleteLater();
    });
    reading->setFuture(QtConcurrent::run([path] { return QImage(path); }));
}

void WelcomePage::pictureRead(const QString& path, const QImage& image)
{
    // Shown already, before its reading ended: the page takes it now.
    if (path == _picture && _image.isNull()) {
        _image = image;
        _scaled = QPixmap();
        update();
    }
    if (path == _next_picture && _next_image.isNull())
        _next_image = image;
}

const QPixmap& WelcomePage::scaledPicture(const QSize& room)
{
    if (_image.isNull()) {
        // Painted before the worker has read it (the first paint after the
        // page was made).
        _image = QImage(_picture);
        _scaled = QPixmap();
    }
    if (_scaled.isNull() || _scaled_room != room) {
        _scaled_room = room;
        _scaled =
            _image.isNull() || room.isEmpty()
                ? QPixmap()
                : QPixmap::fromImage(_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return _scaled;
}

void WelcomePage::themeChanged()
{
    _button->updateColors();
    update();
}

void WelcomePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void WelcomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void WelcomePage::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::white);

    const QString text = tr("Zelvaro is ready. Are you ?");
    const QFontMetrics metrics(font());
    const int single = metrics.horizontalAdvance(text);
    const int tw = single > w - 1 ? w : single;
    const int th =
        metrics.boundingRect(QRect(0, 0, tw, 10000), Qt::TextWordWrap | Qt::AlignCenter, text).height();
    const int bh = _button->sizeHint().height();

    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPixmap& picture = scaledPicture(QSize(w, std::max(0, h - th - bh - 60)));
    const int ph = picture.isNull() ? 0 : picture.height();
    const int top = (h - ph - th - bh - 60) / 2;
    _button->move((w - _button->width()) / 2, top + ph + th + 30);
    _picture_rect =
        picture.isNull() ? QRect() : QRect(QPoint((w - picture.width()) / 2, top), picture.size());
    if (!picture.isNull()) {
        painter.drawPixmap(_picture_rect.topLeft(), picture);
    }

    // A light theme lightens the picture, a dark one darkens it.
    const QColor background = Vel_widgets::Vel_color::getColor(0);
    QColor veil = background;
    if (background.black() < 126) {
        veil.setAlpha(197);
    } else {
        veil = QColor(0, 0, 0, background.black());
    }
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), veil);

    const QColor ink = Vel_widgets::Vel_color::getColor(4);
    painter.setPen(ink);
    painter.setBrush(ink);
    _text_rect = QRect(0, top + ph, w, th);
    painter.drawText(_text_rect, Qt::AlignCenter | Qt::TextWordWrap, text);
}
