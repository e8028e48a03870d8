/* Protocol meta info:
<NAME> UART signal generator </NAME>
<DESCRIPTION>
Builds a UART signal carrying a text, for example to try a decoder or to
drive a pattern. It uses the builder object of the UART decoder (uart.js).
</DESCRIPTION>
<VERSION> 1.0 </VERSION>
<AUTHOR_NAME> Velomar </AUTHOR_NAME>
<AUTHOR_URL> https://scripts.zelvaro.example </AUTHOR_URL>
<HELP_URL> https://scripts.zelvaro.example/help/uart-generator </HELP_URL>
<COPYRIGHT> Copyright Velomar. All rights reserved. </COPYRIGHT>
<LICENSE> This script may be used and shared under the same terms as the public Zelvaro script collection. </LICENSE>
<RELEASE_NOTES>
V1.0:  Initial release.
</RELEASE_NOTES>
*/

function on_draw_gui_signal_builder()
{
    Zelvaro.gui_add_ch_selector("ch", "Channel", "UART TX");
    Zelvaro.gui_add_baud_selector("baud", "Baud rate", 115200);
    Zelvaro.gui_add_combo_box("nbits", "Bits per transfer");
    for (var n = 5; n <= 9; n++) {
        Zelvaro.gui_add_item_to_combo_box(n + " bits per transfer", n == 8);
    }
    Zelvaro.gui_add_combo_box("parity", "Parity bit");
    Zelvaro.gui_add_item_to_combo_box("No parity bit", true);
    Zelvaro.gui_add_item_to_combo_box("Odd parity bit", false);
    Zelvaro.gui_add_item_to_combo_box("Even parity bit", false);
    Zelvaro.gui_add_combo_box("stop", "Stop bits");
    Zelvaro.gui_add_item_to_combo_box("1 stop bit", true);
    Zelvaro.gui_add_item_to_combo_box("1.5 stop bits", false);
    Zelvaro.gui_add_item_to_combo_box("2 stop bits", false);
    Zelvaro.gui_add_text_input("text", "Text to send", "Hello from Zelvaro!");
    Zelvaro.gui_add_check_box("repeat", "Repeat the text up to the end of the capture", true);
    Zelvaro.gui_add_engineering_form_input_box("gap", "Pause between repeats", 1e-6, 10, 1e-3, "s");
}

function on_eval_gui_signal_builder()
{
    if (Zelvaro.gui_get_value("text").length == 0) {
        return "Please give a text to send.";
    }
    if (Zelvaro.gui_get_value("baud") < 1) {
        return "Please choose a baud rate above 0.";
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

function on_build_signals()
{
    var samples_count = Zelvaro.builder_get_maximum_samples_count();
    var builder = Zelvaro.load_builder_object("uart.js");
    var baud = setting("baud", 115200);
    var stop_bits = [1, 1.5, 2][setting("stop", 0)] || 1;
    builder.config(setting("ch", 0), baud, setting("nbits", 3) + 5, setting("parity", 0), stop_bits, false, false);
    var text = "" + setting("text", "Hello from Zelvaro!");
    var gap_bits = Math.max(1, setting("gap", 1e-3) * baud);
    var text_samples = builder.spb * (12 + stop_bits) * text.length;
    builder.put_silence(gap_bits);
    do {
        builder.put_str(text);
        builder.put_silence(gap_bits);
    } while (setting("repeat", true) && builder.time + text_samples + gap_bits * builder.spb < samples_count);
    builder.put_silence((samples_count - builder.time) / builder.spb);
    builder.end();
}
