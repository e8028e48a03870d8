#pragma once

// The page the waveform view shows while no workspace is open: a picture
// under a veil of the theme's background, a line of text and one button that
// asks for a new workspace.
//
// The page is shown anew when the last workspace closes, in the same turn of
// the event loop as the close: its next picture is therefore chosen and read
// ahead on a worker, and its paint only draws a picture scaled once per size.

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace Vel_widgets {
class Vel_button;
}

class WelcomePage : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomePage(QWidget* parent);

    const QString& picture_path() const { return _picture; }
    Vel_widgets::Vel_button* button() const { return _button; }
    // Where the last paint drew the picture (empty without one) and the text.
    QRect picture_rect() const { return _picture_rect; }
    QRect text_rect() const { return _text_rect; }
    // Restyles the button and repaints, after a theme change.
    void themeChanged();

signals:
    void buttonAddClicked();

public slots:
    // Shows one of the five pictures, picked at random, and picks the one
    // that the next call shows.
    void generateNewPage();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    // Reads the next picture on a worker; pictureRead takes it.
    void readNextAhead();
    void pictureRead(const QString& path, const QImage& image);
    // The picture scaled to fit room, kept until the room changes.
    const QPixmap& scaledPicture(const QSize& room);

    Vel_widgets::Vel_button* _button;
    QString _picture;
    // Null until read (on the worker, or by the first paint that needs it).
    QImage _image;
    QPixmap _scaled;
    QSize _scaled_room;
    QString _next_picture;
    QImage _next_image;
    QRect _picture_rect;
    QRect _text_rect;
};
