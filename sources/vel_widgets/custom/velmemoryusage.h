#pragma once

#include <QColor>
#include <QMap>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

// One keyed part of a VelMemoryUsage bar.
struct MemoryUsageSection
{
    QColor color;
    QString text;       // shown as the tool tip over the section
    quint8 percent = 0; // 0 to 100
    QString valueText;  // drawn instead of the percentage when not empty
    qint8 start = 0;
    quint8 target = 0;
};

// A slim bar that shows how a whole is shared among keyed sections, drawn
// left to right in key order; the rest is the unused share.
class VelMemoryUsage : public QWidget
{
    Q_OBJECT

public:
    explicit VelMemoryUsage(QWidget* parent);

    void setRange(int minimum, int maximum);
    bool addSection(const QString& key, const QString& text, const QColor& color,
                    const QString& valueText = QString());
    // value within minimum..maximum becomes its share of the range.
    bool setSectionValue(const QString& key, int value, bool animate);
    bool setSectionPercent(const QString& key, qint8 percent, bool animate);
    bool setSectionText(const QString& key, const QString& text);
    bool setSectionValueText(const QString& key, const QString& valueText);
    quint8 getSectionPercent(const QString& key) const;
    void setUnusedText(const QString& text);
    void clear();

    void startAnimate();
    void stopAnimate(bool finish);
    bool isAnimating() const { return animating; }

    int percentToX(int percent) const;
    void drawSections(QPainter* painter);

    QRect getBarRect() const { return barRect; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void paintSections(QPainter* painter, bool animated);

    static constexpr int frame_ms = 25;

    int minimum = 0;
    int maximum = 100;
    QColor outlineColor = QColor(0, 0, 0);
    QColor backgroundColor = QColor(153, 153, 153);
    QRect barRect;
    QString unusedText;
    QMap<QString, MemoryUsageSection> sections;
    bool animating = false;
    double angle = 0;
    QTimer timer;
};
