/* Protocol meta info:
<NAME> Pattern generator example </NAME>
<DESCRIPTION>
An example of a pattern-generator script: plays an 8-bit counter or a
walking one on the first eight channels, in steps held for a chosen time,
repeated in a loop.
</DESCRIPTION>
<VERSION> 1.0 </VERSION>
<AUTHOR_NAME> Velomar </AUTHOR_NAME>
<AUTHOR_URL> https://scripts.zelvaro.example </AUTHOR_URL>
<HELP_URL> https://scripts.zelvaro.example/help/pattern-generator </HELP_URL>
<COPYRIGHT> Copyright Velomar. All rights reserved. </COPYRIGHT>
<LICENSE> This script may be used and shared under the same terms as the public Zelvaro script collection. </LICENSE>
<RELEASE_NOTES>
V1.0:  Initial release.
</RELEASE_NOTES>
*/

function on_draw_gui_pattern_generator()
{
    Zelvaro.gui_add_combo_box("pattern", "Pattern");
    Zelvaro.gui_add_item_to_combo_box("8-bit counter", true);
    Zelvaro.gui_add_item_to_combo_box("Walking one", false);
    Zelvaro.gui_add_engineering_form_input_box("step_time", "Step duration", 1e-8, 1, 1e-6, "s");
    Zelvaro.gui_add_combo_box("voltage", "Output voltage");
    Zelvaro.gui_add_item_to_combo_box("1.8 V", false);
    Zelvaro.gui_add_item_to_combo_box("2.5 V", false);
    Zelvaro.gui_add_item_to_combo_box("3.3 V", true);
    Zelvaro.gui_add_combo_box("repeat", "Repetitions");
    Zelvaro.gui_add_item_to_combo_box("Once", false);
    Zelvaro.gui_add_item_to_combo_box("10 times", true);
    Zelvaro.gui_add_item_to_combo_box("Until stopped", false);
}

function on_eval_gui_pattern_generator()
{
    if (!(Zelvaro.gui_get_value("step_time") > 0)) {
        return "Please give a step duration above 0.";
    }
    return "";
}

function setting(id, fallback)
{
    try {
        return Zelvaro.gui_get_value(id);
    } catch (e) {
        return fallback;
    }
}

// The levels of the channels for one step: bit n of the value on channel n.
function levels_of(value, channels)
{
    var levels = [];
    for (var ch = 0; ch < channels; ch++) {
        levels.push((value >> ch) & 1);
    }
    return levels;
}

function on_pattern_generate()
{
    var channels = Math.min(8, Zelvaro.get_device_channels_count());
    var millivolts = [1800, 2500, 3300][setting("voltage", 2)] || 3300;
    for (var ch = 0; ch < channels; ch++) {
        Zelvaro.builder_set_io(ch, Zelvaro.io_type.push_pull);
        Zelvaro.builder_set_out_voltage(ch, millivolts);
        Zelvaro.builder_set_idle_state(ch, false);
    }
    var hold = Math.max(1, Math.round(setting("step_time", 1e-6) * Zelvaro.builder_get_sample_rate()));
    var values = [];
    if (setting("pattern", 0) == 0) {
        for (var v = 0; v < (1 << channels); v++) {
            values.push(v);
        }
    } else {
        for (var bit = 0; bit < channels; bit++) {
            values.push(1 << bit);
        }
    }
    // A loop count of 0 repeats until the generator is stopped.
    var repeats = [1, 10, 0][setting("repeat", 1)];
    Zelvaro.builder_loop_start(repeats);
    for (var i = 0; i < values.length; i++) {
        if (Zelvaro.builder_get_remaining_trs() < 8) {
            Zelvaro.console_warning_msg("The pattern is cut short: the device memory is full.");
            break;
        }
        Zelvaro.builder_add_step(levels_of(values[i], channels), hold);
    }
    Zelvaro.builder_loop_end();
    Zelvaro.builder_start_chunk();
    // An endless loop plays until the user stops the generator.
    if (repeats != 0 && !Zelvaro.builder_wait_done()) {
        Zelvaro.console_warning_msg("The pattern generator did not report the end of the pattern.");
    }
}
