#pragma once

// The trigger editor's page of one protocol trigger script: the decoder's
// name, the script's trigger form, why its entries make no trigger (when
// they do not) and, when the script names one, a Help button. The entries
// are judged by the script as they change; Apply hands them to the script,
// has it build the slot's trigger steps and selects it only when that
// worked: a trigger that cannot be built is never set.

#include "features/scripting/core/script_id.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QTimer;
class QVBoxLayout;
class VarnetProtocolWidget;
class Workspace;

namespace script {
class decoder;
class trigger;
} // namespace script

namespace Vel_widgets {
class Vel_button;
class Vel_infobox;
} // namespace Vel_widgets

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
    Vel_widgets::Vel_infobox* reasonBox() const { return reason_; }
    // False while the entries make no trigger; the reason is shown.
    bool isValid() const { return reason_text_.isEmpty(); }
    QString reason() const { return reason_text_; }
    void themeChanged();

    // Returns once the steps build that the last accepted Apply started has
    // ended (its length is bounded by the runtime), or after the front end's
    // limit; at once when none runs.
    void waitForTriggerBuilt();

public slots:
    // Builds the form anew from the trigger script of the slot (0 A, 1 B):
    // values applied before are shown again, unapplied entries are dropped.
    // A null workspace leaves the page empty, with no judgement pending.
    void initialize(Workspace* ws, int num_trig);
    void initialize(Workspace* ws);
    // True when the script accepted the entries and built the slot's steps
    // from them; false when it refused them or could not build the steps
    // (after the "Configuration error" box; the slot keeps its steps), or
    // when there is nothing to apply (no workspace, trigger script or decoder).
    bool onApply();
    // Always empty: a refusal has been shown by onApply.
    QString get_error_log();
    void onHelpClicked();

signals:
    void maintainThisBubbleShown(bool shown);
    // isValid() may have changed.
    void validityChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    // The page's trigger script and its decoder, looked up anew each time:
    // either may have left the workspace since the page was built.
    std::shared_ptr<script::trigger> trigger_script() const;
    std::shared_ptr<script::decoder> decoder_of(const script::trigger& t) const;
    // Has the script judge the form's entries without storing them.
    void check();
    // Builds the slot's steps with the script; the reason when that failed,
    // the slot's previous steps then back in place.
    QString buildSteps(script::trigger& t);
    void setReason(const QString& reason);
    // Waits for the script's run (a steps build holds its interpreter) at
    // most the front end's limit; false, logged, when it still runs.
    static bool scriptEnded(script::trigger& t);
    static QString busyText();

    // Null once the workspace is gone: a judgement still pending finds nothing.
    QPointer<Workspace> workspace_;
    QVBoxLayout* layout_;
    QLabel* title_;
    VarnetProtocolWidget* form_ = nullptr;
    Vel_widgets::Vel_button* help_;
    Vel_widgets::Vel_infobox* reason_;
    QString reason_text_;
    // Coalesces the checks of a burst of edits.
    QTimer* check_timer_;
    script::id script_id_;
    int slot_ = 0;
    int list_index_;
    std::weak_ptr<script::trigger> started_;
};
