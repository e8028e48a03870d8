#pragma once

#include <QFont>
#include <QLabel>
#include <QWidget>

class QBoxLayout;
class QVBoxLayout;

// The frame every page of the settings dialog shares: the theme's colours,
// an 18 px heading, 10 px of space, the page's rows and a final stretch.
// A page keeps its values only in its controls; the dialog moves them
// between the controls and the settings store.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    QString headingText() const { return heading.text(); }

    static constexpr int heading_pixels = 18;
    static constexpr int label_pixels = 14;

    // "Segoe UI" at the given pixel size, the font of the pages' labels.
    static QFont pageFont(int pixel_size);
    // "background-color: ...;border: none;color: ...;" in the current theme.
    static QString themeStyleSheet();

protected:
    explicit SettingsPage(QWidget* parent);

    void addRow(QWidget* row);
    void addRow(QBoxLayout* row);
    // A row that starts with the indent of the options under a choice.
    QBoxLayout* addIndentedRow();
    // Ends the rows with the stretch and sets the texts; the derived
    // constructor calls it last.
    void finishPage();

    // Sets every text and click-log name; runs again on a language change.
    virtual void retranslateUi() = 0;
    void changeEvent(QEvent* event) override;

    QLabel heading;

private:
    QVBoxLayout* layout;
};
