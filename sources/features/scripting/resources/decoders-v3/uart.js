/* Protocol meta info:
<NAME> UART </NAME>
<DESCRIPTION>
Asynchronous serial decoder (UART, RS-232 and RS-485 once level shifted).
Decodes 5 to 9 data bits with optional parity and 1, 1.5 or 2 stop bits, in
either bit order and either line polarity, and reports parity and framing errors.
</DESCRIPTION>
<VERSION> 1.0 </VERSION>
<AUTHOR_NAME> Velomar </AUTHOR_NAME>
<AUTHOR_URL> https://scripts.zelvaro.example </AUTHOR_URL>
<HELP_URL> https://scripts.zelvaro.example/help/uart </HELP_URL>
<COPYRIGHT> Copyright Velomar. All rights reserved. </COPYRIGHT>
<LICENSE> This script may be used and shared under the same terms as the public Zelvaro script collection. </LICENSE>
<RELEASE_NOTES>
V1.0:  Initial release.
</RELEASE_NOTES>
*/

/* Configuration page ------------------------------------------------------ */

function on_draw_gui_decoder()
{
    Zelvaro.gui_add_ch_selector("ch", "Channel to decode", "UART");
    Zelvaro.gui_add_baud_selector("baud", "Baud rate", 9600);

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

    Zelvaro.gui_add_separator("Advanced options");
    Zelvaro.gui_add_combo_box("order", "Bit order");
    Zelvaro.gui_add_item_to_combo_box("LSB first (standard)", true);
    Zelvaro.gui_add_item_to_combo_box("MSB first", false);

    Zelvaro.gui_add_combo_box("invert", "Signal polarity");
    Zelvaro.gui_add_item_to_combo_box("Idle high (standard)", true);
    Zelvaro.gui_add_item_to_combo_box("Idle low (inverted)", false);

    Zelvaro.gui_add_combo_box("format", "Data format");
    Zelvaro.gui_add_item_to_combo_box("HEX", true);
    Zelvaro.gui_add_item_to_combo_box("ASCII", false);
    Zelvaro.gui_add_item_to_combo_box("Decimal", false);
    Zelvaro.gui_add_item_to_combo_box("Binary", false);

    Zelvaro.gui_add_check_box("points", "Mark the sampling points", false);
}

function on_eval_gui_decoder()
{
    var baud = Zelvaro.gui_get_value("baud");
    if (baud < 1) {
        return "Please choose a baud rate above 0.";
    }
    var rate = Zelvaro.get_capture_sample_rate();
    if (rate > 0 && rate < baud * 4) {
        return "The sampling rate is too low for this baud rate: choose a sampling rate of at least " +
               (baud * 4) + " samples per second, or a lower baud rate.";
    }
    return "";
}

/* Decoder ----------------------------------------------------------------- */

var cfg;     // the configuration of this run
var line;    // cursor over the channel's transitions
var pending; // start edge of a frame whose end is not captured yet, or -1
var search;  // first sample where the next start edge may lie
var burst;   // decoded frames not yet written to the packet view
var frames;  // frames decoded in this run
var texts;   // the long and short texts of each value met

// The decoding calls, copied from the Zelvaro object at each call of
// on_decode_signals: finding a name on that object costs about as much as
// the call itself.
var api;

function bind_api()
{
    return {
        trs_get_next: Zelvaro.trs_get_next,
        dec_item_new: Zelvaro.dec_item_new,
        dec_item_add_content: Zelvaro.dec_item_add_content,
        dec_item_add_sample_point: Zelvaro.dec_item_add_sample_point,
        dec_item_emphasize_error: Zelvaro.dec_item_emphasize_error,
        dec_item_end: Zelvaro.dec_item_end,
        hex_view_add_byte: Zelvaro.hex_view_add_byte,
        packet_view_add_packet: Zelvaro.packet_view_add_packet
    };
}

function setting(id, fallback)
{
    try {
        return Zelvaro.gui_get_value(id);
    } catch (e) {
        return fallback;
    }
}

function read_config()
{
    var c = {};
    c.ch = setting("ch", 0);
    c.baud = setting("baud", 9600);
    c.nbits = setting("nbits", 3) + 5;
    c.parity = setting("parity", 0); // 0 none, 1 odd, 2 even
    c.stop_bits = [1, 1.5, 2][setting("stop", 0)] || 1;
    c.msb_first = setting("order", 0) == 1;
    c.invert = setting("invert", 0) == 1 ? 1 : 0;
    c.format = setting("format", 0);
    c.points = setting("points", false);
    c.rate = Zelvaro.get_capture_sample_rate();
    c.spb = c.rate / c.baud;
    c.idle = 1 - c.invert;      // line level between frames
    c.start_level = c.invert;   // line level of a start bit
    c.data_bits = c.nbits + (c.parity > 0 ? 1 : 0);
    c.frame = c.spb * (1 + c.data_bits + c.stop_bits);
    // From the start edge to the middle of the last stop bit, the frame's
    // last sampling point.
    c.last_point = c.spb * (1 + c.data_bits + c.stop_bits - 0.5);
    return c;
}

/* The channel's transitions: "prev" is the one in force, "next" the one
   after it (null until read). The cursor returns the last transition again
   once reached: that is how the end of the captured data shows. */
function open_line(ch)
{
    Zelvaro.trs_reset(ch);
    var first = api.trs_get_next(ch);
    if (first.value > 1) {
        return null; // no data on the channel yet
    }
    return { ch: ch, prev: first, next: null, last: first };
}

function fetch(l)
{
    var t = api.trs_get_next(l.ch);
    if (t.sample_index == l.last.sample_index && t.value == l.last.value) {
        return false;
    }
    l.last = t;
    l.next = t;
    return true;
}

// The level in force at a sample (samples must not go back between calls).
function level_at(l, sample)
{
    for (;;) {
        if (l.next == null && !fetch(l)) {
            break;
        }
        if (l.next.sample_index > sample) {
            break;
        }
        l.prev = l.next;
        l.next = null;
    }
    return l.prev.value;
}

// Moves back to the transition in force at a sample.
function rewind(l, sample)
{
    l.prev = Zelvaro.trs_get_before(l.ch, sample);
    l.next = null;
    l.last = l.prev;
}

// The first transition to `level` at or after `from`; -1 when none is captured yet.
function find_edge(l, from, level)
{
    for (;;) {
        if (l.next == null && !fetch(l)) {
            return -1;
        }
        l.prev = l.next;
        l.next = null;
        if (l.prev.value == level && l.prev.sample_index >= from) {
            return l.prev.sample_index;
        }
    }
}

function on_decode_signals(resume)
{
    api = bind_api();
    if (!resume) {
        cfg = read_config();
        line = null;
        pending = -1;
        search = 0;
        burst = [];
        frames = 0;
        texts = [];
        if (cfg.spb < 2) {
            Zelvaro.console_error_msg("UART: the sampling rate is too low for " + cfg.baud + " baud.");
            cfg = null;
            return;
        }
    }
    if (cfg == null) {
        return;
    }
    if (line == null) {
        line = open_line(cfg.ch);
        if (line == null) {
            return;
        }
    }
    var available = Zelvaro.get_available_samples();
    for (;;) {
        var start = pending;
        pending = -1;
        if (start < 0) {
            start = find_edge(line, search, cfg.start_level);
            if (start < 0) {
                break;
            }
        }
        if (Math.round(start + cfg.last_point) > available) {
            pending = start; // the frame's last sampling point is not captured yet
            break;
        }
        decode_frame(start);
        if ((++frames & 1023) == 0) {
            if (Zelvaro.abort_is_requested()) {
                return;
            }
            Zelvaro.report_progress(Math.floor(search * 100 / available));
        }
    }
    flush_burst();
}

function decode_frame(start)
{
    var spb = cfg.spb;
    // A start bit that is gone by its middle was a glitch.
    if (level_at(line, start + spb * 0.5) != cfg.start_level) {
        search = start + 1;
        return;
    }
    var value = 0;
    var ones = 0;
    var points = [];
    for (var i = 0; i < cfg.nbits; i++) {
        var at = Math.round(start + spb * (1.5 + i));
        var bit = level_at(line, at) ^ cfg.invert;
        ones += bit;
        if (cfg.msb_first) {
            value = value * 2 + bit;
        } else {
            value += bit << i;
        }
        points.push(at, bit);
    }
    var parity_error = false;
    var next_bit = 1 + cfg.nbits;
    if (cfg.parity > 0) {
        var p_at = Math.round(start + spb * (next_bit + 0.5));
        var p = level_at(line, p_at) ^ cfg.invert;
        parity_error = ((ones + p) % 2 == 1) != (cfg.parity == 1);
        points.push(p_at, -1);
        next_bit++;
    }
    var stop_at = Math.round(start + spb * (next_bit + 0.5));
    var last_stop = Math.round(start + cfg.last_point);
    var framing_error = level_at(line, stop_at) != cfg.idle || level_at(line, last_stop) != cfg.idle;
    // The next start edge comes after the middle of the last stop bit. After
    // a framing error a receiver looks for it from the first stop bit's
    // sampling point on: a sender that sends fewer stop bits may already have
    // begun its next frame. That frame's item must not overlap this one.
    var end = last_stop;
    if (framing_error && stop_at < last_stop) {
        end = stop_at;
        rewind(line, end);
    }
    points.push(end, -2);
    search = end;
    write_frame(start, end, value, points, parity_error, framing_error);
}

function format_value(v, short_form)
{
    var hex = (v < 16 ? "0" : "") + v.toString(16).toUpperCase();
    switch (cfg.format) {
    case 1:
        if (v >= 32 && v < 127) {
            return short_form ? String.fromCharCode(v) : "'" + String.fromCharCode(v) + "'";
        }
        return short_form ? hex : "0x" + hex;
    case 2:
        return "" + v;
    case 3:
        var bin = v.toString(2);
        while (bin.length < cfg.nbits) {
            bin = "0" + bin;
        }
        return short_form ? bin : "0b" + bin;
    default:
        return short_form ? hex : "0x" + hex;
    }
}

// Formatting is most of the script's own work, and values repeat.
function value_texts(v)
{
    var t = texts[v];
    if (t === undefined) {
        t = [format_value(v, false), format_value(v, true)];
        texts[v] = t;
    }
    return t;
}

function write_frame(start, end, value, points, parity_error, framing_error)
{
    if (api.dec_item_new(cfg.ch, start, end) == 1) {
        var t = value_texts(value);
        var text = t[0];
        if (framing_error) {
            api.dec_item_add_content("Framing error: " + text);
            api.dec_item_add_content("FE " + t[1]);
            api.dec_item_emphasize_error();
        } else if (parity_error) {
            api.dec_item_add_content("Parity error: " + text);
            api.dec_item_add_content("PE " + t[1]);
            api.dec_item_emphasize_error();
        } else {
            api.dec_item_add_content(text);
            api.dec_item_add_content(t[1]);
        }
        if (cfg.points) {
            for (var i = 0; i < points.length; i += 2) {
                var kind = points[i + 1];
                var mark = kind >= 0 ? (kind == 1 ? "1" : "0") : (kind == -1 ? "P" : (framing_error ? "X" : "P"));
                api.dec_item_add_sample_point(points[i], mark);
            }
        }
        api.dec_item_end();
    }
    api.hex_view_add_byte(cfg.ch, start, end, value & 0xFF);

    // Frames far apart go to separate packets.
    if (burst.length > 0 && (start - burst[burst.length - 1].end > cfg.frame || burst.length >= 10)) {
        flush_burst();
    }
    burst.push({ start: start, end: end, value: value, error: parity_error || framing_error,
                 framing: framing_error });
}

function flush_burst()
{
    if (burst.length == 0) {
        return;
    }
    var first = burst[0];
    var last = burst[burst.length - 1];
    var bytes = [];
    var errors = [];
    for (var i = 0; i < burst.length; i++) {
        var hex = burst[i].value.toString(16).toUpperCase();
        bytes.push(hex.length < 2 ? "0" + hex : hex);
        if (burst[i].error) {
            errors.push(burst[i]);
        }
    }
    var colors = errors.length > 0 ? Zelvaro.PacketColors.Error : Zelvaro.PacketColors.Wrap;
    api.packet_view_add_packet(true, cfg.ch, first.start, last.end, "UART",
                                   burst.length + (burst.length == 1 ? " byte" : " bytes"), colors.Title,
                                   colors.Content);
    api.packet_view_add_packet(false, cfg.ch, first.start, last.end, "Data", bytes.join(" "),
                                   Zelvaro.PacketColors.Data.Title, Zelvaro.PacketColors.Data.Content);
    for (var e = 0; e < errors.length; e++) {
        api.packet_view_add_packet(false, cfg.ch, errors[e].start, errors[e].end, "Error",
                                       (errors[e].framing ? "Framing error: 0x" : "Parity error: 0x") +
                                           errors[e].value.toString(16).toUpperCase(),
                                       Zelvaro.PacketColors.Error.Title, Zelvaro.PacketColors.Error.Content);
    }
    burst = [];
}

/* Signal building --------------------------------------------------------- */

/* Writes UART frames into one channel of a signal builder; signal builders
   load it as the builder object of this file. */
Zelvaro.BuilderObject = {
    config: function (ch, baud, nbits, parity, stop_bits, msb_first, invert) {
        this.ch = ch;
        this.nbits = nbits;
        this.parity = parity; // 0 none, 1 odd, 2 even
        this.stop_bits = stop_bits;
        this.msb_first = msb_first;
        this.invert = invert ? 1 : 0;
        this.spb = Zelvaro.builder_get_sample_rate() / baud;
        this.written = Zelvaro.builder_get_samples_acc(ch);
        this.time = this.written; // in samples, with fractions
        this.run_level = -1;
        if (this.spb < 1) {
            Zelvaro.console_error_msg("UART builder: the sampling rate is too low for " + baud + " baud.");
            this.spb = 1;
        }
    },

    // Keeps a level for a number of bit periods; equal levels join one segment.
    put_level: function (level, bits) {
        if (!(bits > 0)) {
            return;
        }
        var line_level = level ^ this.invert;
        if (line_level != this.run_level) {
            this.flush();
            this.run_level = line_level;
        }
        this.time += bits * this.spb;
    },

    flush: function () {
        var to = Math.round(this.time);
        if (this.run_level >= 0 && to > this.written) {
            Zelvaro.builder_add_samples(this.ch, this.run_level, to - this.written);
            this.written = to;
        }
    },

    // One frame. Set parity_error or framing_error to build a faulty one.
    put_c: function (code, parity_error, framing_error) {
        var ones = 0;
        this.put_level(0, 1);
        for (var i = 0; i < this.nbits; i++) {
            var bit = this.msb_first ? (code >> (this.nbits - 1 - i)) & 1 : (code >> i) & 1;
            ones += bit;
            this.put_level(bit, 1);
        }
        if (this.parity > 0) {
            var p = (ones % 2 == 0) == (this.parity == 1) ? 1 : 0;
            this.put_level(parity_error ? 1 - p : p, 1);
        }
        this.put_level(framing_error ? 0 : 1, this.stop_bits);
    },

    put_str: function (text) {
        for (var i = 0; i < text.length; i++) {
            this.put_c(text.charCodeAt(i) & 0xFF, false, false);
        }
    },

    put_silence: function (bits) {
        this.put_level(1, bits);
    },

    // Writes what is still held back; call it last.
    end: function () {
        this.flush();
    }
};

function on_build_demo_signals()
{
    var samples = Zelvaro.builder_get_maximum_samples_count();
    var ch = setting("ch", 0);
    var baud = setting("baud", 9600);
    var builder = Zelvaro.BuilderObject;
    var stop_bits = [1, 1.5, 2][setting("stop", 0)] || 1;
    builder.config(ch, baud, setting("nbits", 3) + 5, setting("parity", 0), stop_bits, setting("order", 0) == 1,
                   setting("invert", 0) == 1);
    builder.put_silence(10);
    var frame_samples = builder.spb * (12 + stop_bits);
    var message = "Hello from Zelvaro! ";
    while (builder.time + frame_samples * (message.length + 5) < samples) {
        builder.put_str(message);
        builder.put_silence(5);
    }
    builder.put_silence((samples - builder.time) / builder.spb);
    builder.end();
}
