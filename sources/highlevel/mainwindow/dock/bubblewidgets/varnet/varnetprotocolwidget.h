#pragma once

// The trigger form of a protocol trigger script: the script's configuration
// items shown as a scrollable form (the same form the decoder wizard shows),
// over a copy of the items that get_items hands back with the user's values.
// The form never calls the script.

#include "features/scripting/gui_item.h"

#include <QWidget>

#include <vector>

class ScriptConfigForm;
class Workspace;

class VarnetProtocolWidget : public QWidget
{
    Q_OBJECT

public:
    VarnetProtocolWidget(Workspace* workspace, std::vector<script::gui_item> items, QWidget* parent);
    ~VarnetProtocolWidget() override;

    // The items with every value as edited so far. Hidden fields and
    // directory paths, which show nothing here, keep theirs.
    std::vector<script::gui_item> get_items() const;

    ScriptConfigForm* form() const { return form_; }
    // The widget of the first item with that id (an engineering field's prefix box under
    // "combo" + id); null when the form shows none.
    QWidget* field(const QString& id) const;

signals:
    // True while a dialog of the form is open, false after it.
    void maintainThisBubbleShown(bool shown);
    // An entry changed.
    void edited();

private:
    void watch(QWidget* field);

    Workspace* workspace_;
    std::vector<script::gui_item> items_;
    ScriptConfigForm* form_;
};
