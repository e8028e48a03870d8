#pragma once

#include <QIcon>
#include <QMetaType>
#include <QStyledItemDelegate>
#include <QWidget>

// The capabilities of one script as a list cell shows them: five flags, their
// icons and the tooltip of the icon under the mouse at the last paint.
class ProtocolCapabilitiesItemDelegatePrivate
{
public:
    explicit ProtocolCapabilitiesItemDelegatePrivate(bool decode = false, bool trigger = false,
                                                     bool generate = false, bool demo = false,
                                                     bool pattern = false);

    // The registered meta-type id ("ProtocolCapabilitiesItemDelegatePrivate").
    static int typeId();

    QSize sizeHint() const;
    int count() const;
    bool decode() const { return decode_; }
    bool trigger() const { return trigger_; }
    bool generate() const { return generate_; }
    bool demo() const { return demo_; }
    bool pattern() const { return pattern_; }
    void setDecode(bool on) { decode_ = on; }
    void setTrigger(bool on) { trigger_ = on; }
    void setGenerate(bool on) { generate_ = on; }
    void setDemo(bool on) { demo_ = on; }
    void setPattern(bool on) { pattern_ = on; }
    QString toolTip() const { return toolTip_; }

    // Draws the icons centred in rect; mouse is in the painter's coordinates.
    void paint(QPainter* painter, const QRect& rect, const QPalette& palette, QPoint mouse);

    // The left edges of the drawn icons, relative to the rect's left edge.
    QList<int> iconLefts(int rect_width) const;

private:
    bool decode_;
    bool trigger_;
    bool generate_;
    bool demo_;
    bool pattern_;
    QString toolTip_;
    QIcon decodeIcon;
    QIcon triggerIcon;
    QIcon generateIcon;
    QIcon demoIcon;
    QIcon patternIcon;
};

Q_DECLARE_METATYPE(ProtocolCapabilitiesItemDelegatePrivate)

// Draws a cell whose display data holds a ProtocolCapabilitiesItemDelegatePrivate.
class ProtocolCapabilitiesItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProtocolCapabilitiesItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// The editor a view opens on a capability cell.
class ProtocolCapabilitiesItemEditorPrivate : public QWidget
{
    Q_OBJECT

public:
    explicit ProtocolCapabilitiesItemEditorPrivate(QWidget* parent = nullptr);

    void setCapabilities(const ProtocolCapabilitiesItemDelegatePrivate& value) { capabilities_ = value; }
    ProtocolCapabilitiesItemDelegatePrivate capabilities() const { return capabilities_; }
    QSize sizeHint() const override;

signals:
    void editingFinished();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ProtocolCapabilitiesItemDelegatePrivate capabilities_;
};
