#pragma once

// The page the waveform view shows while no workspace is open: a picture
// under a veil of the theme's background, a line of text and one button that
// asks for a new workspace.

#include <QRect>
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
    // Picks one of the five pictures at random.
    void generateNewPage();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();

    Vel_widgets::Vel_button* _button;
    QString _picture;
    QRect _picture_rect;
    QRect _text_rect;
};
