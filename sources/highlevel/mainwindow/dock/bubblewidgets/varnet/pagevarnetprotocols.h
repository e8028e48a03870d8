#pragma once

// The trigger editor's page of one protocol trigger script: the decoder's
// name, the script's trigger form and, when the script names one, a Help
// button. Apply hands the form's values to the script, has it check them
// and, when it accepts them, selects and starts it so that it builds the
// slot's trigger steps.

#include "features/scripting/core/script_id.h"

#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;
class VarnetProtocolWidget;
class Workspace;

namespace script {
class decoder;
class trigger;
} // namespace script

namespace Vel_widgets {
class Vel_button;
}

class PageVarnetProtocols : public QWidget
{
    Q_OBJECT

public:
    // listIndex: the page's index in the editor's list and stack; id: the
    // trigger script the page stands for.
    PageVarnetProtocols(QWidget* parent, int listIndex, script::id id);
    ~PageVarnetProtocols() override;

    int listIndex() const { return list_index_; }
    script::id scriptId() const { return script_id_; }
    QLabel* title() const { return title_; }
    VarnetProtocolWidget* form() const { return form_; }
    Vel_widgets::Vel_button* helpButton() const { return help_; }

    // Returns once the steps build that the last accepted Apply started has
    // ended (its length is bounded by the runtime); at once when none runs.
    void waitForTriggerBuilt();

public slots:
    // Builds the form anew from the trigger script of the slot (0 A, 1 B):
    // values applied before are shown again, unapplied entries are dropped.
    void initialize(Workspace* ws, int num_trig);
    void initialize(Workspace* ws);
    // True when the script accepted the entries and was started; false when
    // it refused them (after the "Configuration error" box) or when there is
    // nothing to apply (no workspace, trigger script or decoder).
    bool onApply();
    // Always empty: a refusal has been shown by onApply.
    QString get_error_log();
    void onHelpClicked();

signals:
    void maintainThisBubbleShown(bool shown);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    // The page's trigger script and its decoder, looked up anew each time:
    // either may have left the workspace since the page was built.
    std::shared_ptr<script::trigger> trigger_script() const;
    std::shared_ptr<script::decoder> decoder_of(const script::trigger& t) const;

    Workspace* workspace_ = nullptr;
    QVBoxLayout* layout_;
    QLabel* title_;
    VarnetProtocolWidget* form_ = nullptr;
    Vel_widgets::Vel_button* help_;
    script::id script_id_;
    int slot_ = 0;
    int list_index_;
    std::weak_ptr<script::trigger> started_;
};
