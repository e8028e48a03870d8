#pragma once

// The dock's checkable start/stop button: its text and colours follow its
// checked state and three flags (demo workspace, generation, server mode).

#include <QPixmap>
#include <QPushButton>

class ButtonStartStop : public QPushButton
{
    Q_OBJECT

public:
    explicit ButtonStartStop(QWidget* parent);

    void setDemo(bool demo);
    void setGenerate(bool generate);
    void setServerMode(bool serverMode);
    bool isDemo() const { return demo_; }
    bool isGenerate() const { return generate_; }
    bool isServerMode() const { return serverMode_; }

    // The text the button shows in its current state.
    QString currentText() const;
    // Rebuilds the icons from the current theme.
    void updateColors();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool demo_ = false;
    bool generate_ = false;
    bool serverMode_ = false;
    QPixmap playIcon_;
    QPixmap stopIcon_;
};
