/* Protocol meta info:
<NAME> I2C </NAME>
<DESCRIPTION>
Inter-Integrated Circuit (I2C, also SMBus) decoder.
Shows start, repeated start and stop conditions, addresses with their
direction, data bytes and acknowledges, and warns of missing acknowledges.
It can also build a device trigger on a start or stop condition or on an address.
</DESCRIPTION>
<VERSION> 1.0 </VERSION>
<AUTHOR_NAME> Velomar </AUTHOR_NAME>
<AUTHOR_URL> https://scripts.zelvaro.example </AUTHOR_URL>
<HELP_URL> https://scripts.zelvaro.example/help/i2c </HELP_URL>
<COPYRIGHT> Copyright Velomar. All rights reserved. </COPYRIGHT>
<LICENSE> This script may be used and shared under the same terms as the public Zelvaro script collection. </LICENSE>
<RELEASE_NOTES>
V1.0:  Initial release.
</RELEASE_NOTES>
*/

/* Configuration page ------------------------------------------------------ */

function on_draw_gui_decoder()
{
    Zelvaro.gui_add_ch_selector("ch_sda", "SDA", "SDA");
    Zelvaro.gui_add_ch_selector("ch_scl", "SCL", "SCL");
    Zelvaro.gui_add_combo_box("address_format", "Address format");
    Zelvaro.gui_add_item_to_combo_box("7 bits, direction shown apart", true);
    Zelvaro.gui_add_item_to_combo_box("8 bits, direction bit included", false);
    Zelvaro.gui_add_combo_box("format", "Data format");
    Zelvaro.gui_add_item_to_combo_box("HEX", true);
    Zelvaro.gui_add_item_to_combo_box("ASCII", false);
    Zelvaro.gui_add_item_to_combo_box("Decimal", false);
    Zelvaro.gui_add_item_to_combo_box("Binary", false);
    Zelvaro.gui_add_check_box("points", "Mark the sampling points", false);
}

function on_eval_gui_decoder()
{
    if (Zelvaro.gui_get_value("ch_sda") == Zelvaro.gui_get_value("ch_scl")) {
        return "SDA and SCL need different channels.";
    }
    return "";
}

/* Decoder ----------------------------------------------------------------- */

var cfg;      // the configuration of this run
var sda;      // cursors over the two lines
var scl;
var bus;      // the decoder's state, kept from call to call
var events;   // transitions taken in this run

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
    c.sda = setting("ch_sda", 0);
    c.scl = setting("ch_scl", 1);
    c.address_format = setting("address_format", 0);
    c.format = setting("format", 0);
    c.points = setting("points", false);
    return c;
}

function open_line(ch)
{
    Zelvaro.trs_reset(ch);
    var first = Zelvaro.trs_get_next(ch);
    if (first.value > 1) {
        return null;
    }
    return { ch: ch, prev: first, next: null, last: first };
}

// The following transition, read but not taken; null when none is captured yet.
function peek(l)
{
    if (l.next == null) {
        var t = Zelvaro.trs_get_next(l.ch);
        if (t.sample_index == l.last.sample_index && t.value == l.last.value) {
            return null;
        }
        l.last = t;
        l.next = t;
    }
    return l.next;
}

function take(l)
{
    l.prev = l.next;
    l.next = null;
    return l.prev;
}

function new_bus()
{
    return {
        in_transfer: false,
        bits: [],           // {value, sample} of the byte being read
        byte_index: 0,      // bytes since the start condition
        reading: false,     // the address asked for a read
        open_start: -1,     // start condition waiting for the clock to fall, or -1
        repeated: false,
        open_ack: null,     // acknowledge waiting for the clock to fall
        last_rise: -1,
        packet: null        // the transfer's lines for the packet view
    };
}

function on_decode_signals(resume)
{
    if (!resume) {
        cfg = read_config();
        sda = null;
        scl = null;
        bus = new_bus();
        events = 0;
    }
    if (sda == null || scl == null) {
        sda = open_line(cfg.sda);
        scl = open_line(cfg.scl);
        if (sda == null || scl == null) {
            sda = null;
            return;
        }
    }
    var available = Zelvaro.get_available_samples();
    for (;;) {
        var d = peek(sda);
        var c = peek(scl);
        if (d == null && c == null) {
            break;
        }
        // At the same sample a falling clock goes first: data may change with it.
        var clock_first = d == null ||
                          (c != null && (c.sample_index < d.sample_index ||
                                         (c.sample_index == d.sample_index && c.value == 0)));
        var t = clock_first ? c : d;
        if (t.sample_index > available) {
            break;
        }
        if ((++events & 4095) == 0 && Zelvaro.abort_is_requested()) {
            return;
        }
        if (clock_first) {
            take(scl);
            if (t.value == 1) {
                clock_rise(t.sample_index);
            } else {
                clock_fall(t.sample_index);
            }
        } else {
            take(sda);
            if (scl.prev.value == 1) {
                if (t.value == 0) {
                    start_condition(t.sample_index);
                } else {
                    stop_condition(t.sample_index);
                }
            }
        }
    }
    Zelvaro.report_progress(available > 0 ? Math.floor(scl.prev.sample_index * 100 / available) : 0);
}

function start_condition(at)
{
    if (bus.in_transfer) {
        close_byte(at);
        end_packet();
    }
    bus.repeated = bus.in_transfer;
    bus.in_transfer = true;
    bus.bits = [];
    bus.byte_index = 0;
    bus.open_start = at;
    bus.packet = { start: at, end: at, lines: [], address: -1, reading: false, nack: false };
}

function stop_condition(at)
{
    if (!bus.in_transfer) {
        return;
    }
    var from = close_byte(at);
    if (Zelvaro.dec_item_new(cfg.sda, from, at) == 1) {
        Zelvaro.dec_item_add_content("Stop");
        Zelvaro.dec_item_add_content("P");
        Zelvaro.dec_item_end();
    }
    bus.packet.end = at;
    end_packet();
    bus.in_transfer = false;
}

// Ends what is open before a start or stop condition; gives where the
// condition's item may begin.
function close_byte(at)
{
    write_open_ack(at);
    // The clock pulse before a start or stop condition reads no bit.
    var from = bus.bits.length > 0 ? bus.bits[0].sample : at;
    if (bus.bits.length > 1) {
        var last = bus.bits[bus.bits.length - 1];
        if (Zelvaro.dec_item_new(cfg.sda, bus.bits[0].sample, last.sample) == 1) {
            Zelvaro.dec_item_add_content("Incomplete byte (" + (bus.bits.length - 1) + " bits)");
            Zelvaro.dec_item_add_content("?");
            Zelvaro.dec_item_emphasize_warning();
            Zelvaro.dec_item_end();
        }
        from = last.sample;
    }
    bus.bits = [];
    return from;
}

function clock_rise(at)
{
    bus.last_rise = at;
    if (!bus.in_transfer) {
        return;
    }
    bus.bits.push({ value: sda.prev.value, sample: at });
    if (bus.bits.length == 9) {
        byte_done();
    }
}

function clock_fall(at)
{
    if (bus.open_start >= 0) {
        if (Zelvaro.dec_item_new(cfg.sda, bus.open_start, at) == 1) {
            Zelvaro.dec_item_add_content(bus.repeated ? "Repeated start" : "Start");
            Zelvaro.dec_item_add_content(bus.repeated ? "Sr" : "S");
            Zelvaro.dec_item_end();
        }
        bus.open_start = -1;
    }
    write_open_ack(at);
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
        while (bin.length < 8) {
            bin = "0" + bin;
        }
        return short_form ? bin : "0b" + bin;
    default:
        return short_form ? hex : "0x" + hex;
    }
}

function hex2(v)
{
    return "0x" + (v < 16 ? "0" : "") + v.toString(16).toUpperCase();
}

function byte_done()
{
    var bits = bus.bits;
    var value = 0;
    for (var i = 0; i < 8; i++) {
        value = value * 2 + bits[i].value;
    }
    var nack = bits[8].value == 1;
    var start = bits[0].sample;
    var end = bits[8].sample;
    if (Zelvaro.dec_item_new(cfg.sda, start, end) == 1) {
        if (bus.byte_index == 0) {
            bus.reading = (value & 1) == 1;
            var direction = bus.reading ? "Read" : "Write";
            if (cfg.address_format == 0) {
                Zelvaro.dec_item_add_content(direction + (bus.reading ? " from " : " to ") + hex2(value >> 1));
                Zelvaro.dec_item_add_content((bus.reading ? "R " : "W ") + hex2(value >> 1));
            } else {
                Zelvaro.dec_item_add_content("Address " + hex2(value) + " (" + direction.toLowerCase() + ")");
                Zelvaro.dec_item_add_content(hex2(value));
            }
        } else {
            Zelvaro.dec_item_add_content(format_value(value, false));
            Zelvaro.dec_item_add_content(format_value(value, true));
        }
        if (cfg.points) {
            for (var k = 0; k < 8; k++) {
                Zelvaro.dec_item_add_sample_point(bits[k].sample, bits[k].value == 1 ? "1" : "0");
            }
        }
        Zelvaro.dec_item_end();
    }
    Zelvaro.hex_view_add_byte(cfg.sda, start, end, value);

    var packet = bus.packet;
    if (bus.byte_index == 0) {
        packet.address = value;
        packet.reading = bus.reading;
    } else {
        packet.lines.push(value);
    }
    packet.end = end;
    // A read ends with the master's NACK: that one is no fault.
    var expected_nack = bus.reading && bus.byte_index > 0;
    if (nack && !expected_nack) {
        packet.nack = true;
    }
    bus.open_ack = { start: end, nack: nack, warn: nack && !expected_nack };
    bus.byte_index++;
    bus.bits = [];
}

function write_open_ack(at)
{
    var ack = bus.open_ack;
    if (ack == null) {
        return;
    }
    bus.open_ack = null;
    if (Zelvaro.dec_item_new(cfg.sda, ack.start, at) != 1) {
        return;
    }
    Zelvaro.dec_item_add_content(ack.nack ? "NACK" : "ACK");
    Zelvaro.dec_item_add_content(ack.nack ? "N" : "A");
    if (ack.warn) {
        Zelvaro.dec_item_emphasize_warning();
    }
    if (cfg.points) {
        Zelvaro.dec_item_add_sample_point(ack.start, "P");
    }
    Zelvaro.dec_item_end();
}

function end_packet()
{
    var p = bus.packet;
    if (p == null || p.address < 0) {
        bus.packet = null;
        return;
    }
    var title = p.reading ? "Read" : "Write";
    var colors = p.nack ? Zelvaro.PacketColors.Error : Zelvaro.PacketColors.Wrap;
    Zelvaro.packet_view_add_packet(true, cfg.sda, p.start, p.end, "I2C " + title,
                                   (cfg.address_format == 0 ? hex2(p.address >> 1) : hex2(p.address)) + ", " +
                                       p.lines.length + (p.lines.length == 1 ? " byte" : " bytes"),
                                   colors.Title, colors.Content);
    Zelvaro.packet_view_add_packet(false, cfg.sda, p.start, p.end, "Address", hex2(p.address >> 1),
                                   Zelvaro.PacketColors.Head.Title, Zelvaro.PacketColors.Head.Content);
    for (var i = 0; i < p.lines.length; i += 8) {
        var part = [];
        for (var k = i; k < p.lines.length && k < i + 8; k++) {
            part.push(format_value(p.lines[k], true));
        }
        Zelvaro.packet_view_add_packet(false, cfg.sda, p.start, p.end, "Data", part.join(" "),
                                       Zelvaro.PacketColors.Data.Title, Zelvaro.PacketColors.Data.Content);
    }
    if (p.nack) {
        Zelvaro.packet_view_add_packet(false, cfg.sda, p.start, p.end, "Error", "Missing acknowledge",
                                       Zelvaro.PacketColors.Error.Title, Zelvaro.PacketColors.Error.Content);
    }
    bus.packet = null;
}

/* Trigger ----------------------------------------------------------------- */

function on_draw_gui_trigger()
{
    Zelvaro.gui_add_combo_box("trig_type", "Trigger on");
    Zelvaro.gui_add_item_to_combo_box("Start condition", true);
    Zelvaro.gui_add_item_to_combo_box("Stop condition", false);
    Zelvaro.gui_add_item_to_combo_box("Start condition followed by an address", false);
    Zelvaro.gui_add_text_input("trig_address", "Address (7 bits, hexadecimal)", "0x50");
    Zelvaro.gui_add_combo_box("trig_rw", "Direction");
    Zelvaro.gui_add_item_to_combo_box("Write", true);
    Zelvaro.gui_add_item_to_combo_box("Read", false);
    Zelvaro.gui_add_item_to_combo_box("Write or read", false);
}

function trigger_address(text)
{
    var t = ("" + text).replace(/^\s+|\s+$/g, "");
    if (!/^(0x)?[0-9a-fA-F]{1,2}$/.test(t)) {
        return -1;
    }
    var v = parseInt(t.replace(/^0x/, ""), 16);
    return v <= 0x7F ? v : -1;
}

// A capture channel as the device calls it: "CH3", or on a VT7G, whose
// channels go by bank letter and number (nine to a bank), "CH B1".
function channel_text(ch)
{
    if (/^VT7/.test(Zelvaro.get_device_name())) {
        return "CH " + String.fromCharCode(65 + Math.floor(ch / 9)) + (ch % 9 + 1);
    }
    return "CH" + (ch + 1);
}

// The capture channels the device's trigger sees, as "CH1 to CH4", or
// "CH1, CH3 to CH4" when it does not see a channel between them.
function trigger_channels_text()
{
    var count = Zelvaro.get_device_channels_count();
    var runs = [];
    var first = -1;
    for (var ch = 0; ch <= count; ch++) {
        var seen = ch < count && Zelvaro.varnet_get_trigger_channel(ch) >= 0;
        if (seen && first < 0) {
            first = ch;
        } else if (!seen && first >= 0) {
            runs.push(first == ch - 1 ? channel_text(first) : channel_text(first) + " to " + channel_text(ch - 1));
            first = -1;
        }
    }
    return runs.join(", ");
}

function on_eval_gui_trigger()
{
    // The address is checked whatever the choice: the page never keeps a
    // value the trigger would refuse later.
    if (trigger_address(Zelvaro.gui_get_value("trig_address")) < 0) {
        return "Please give a 7-bit address in hexadecimal, from 0x00 to 0x7F.";
    }
    if (Zelvaro.varnet_get_trigger_channel(Zelvaro.decoder_gui_get_value("ch_sda")) < 0 ||
        Zelvaro.varnet_get_trigger_channel(Zelvaro.decoder_gui_get_value("ch_scl")) < 0) {
        return "The trigger of this device sees " + trigger_channels_text() +
               " only: put SDA and SCL of the decoder on these channels.";
    }
    return "";
}

// One trigger step over the trigger's channels: the conditions of SDA and
// SCL, every other channel free. The first character of a step stands for
// the highest trigger channel.
function step_text(sda_code, scl_code)
{
    var text = "";
    for (var ch = Zelvaro.varnet_get_channels_count() - 1; ch >= 0; ch--) {
        text += ch == trig.sda ? sda_code : (ch == trig.scl ? scl_code : "X");
    }
    return text;
}

var trig;

function on_build_trigger()
{
    trig = {
        sda : Zelvaro.varnet_get_trigger_channel(Zelvaro.decoder_gui_get_value("ch_sda")),
        scl : Zelvaro.varnet_get_trigger_channel(Zelvaro.decoder_gui_get_value("ch_scl"))
    };
    if (trig.sda < 0 || trig.scl < 0) {
        Zelvaro.console_error_msg("I2C trigger: SDA and SCL must be on " + trigger_channels_text() + ".");
        return;
    }
    var type = Zelvaro.varnet_gui_get_value("trig_type");
    var address = trigger_address(Zelvaro.varnet_gui_get_value("trig_address"));
    if (type == 2 && address < 0) {
        // Nothing is appended: a start condition alone is not the trigger asked for.
        Zelvaro.console_error_msg("I2C trigger: the address is not a 7-bit hexadecimal number.");
        return;
    }
    if (type == 1) {
        Zelvaro.varnet_append(step_text("R", "1"), -1, -1);
        return;
    }
    Zelvaro.varnet_append(step_text("F", "1"), -1, -1);
    if (type != 2) {
        return;
    }
    for (var bit = 6; bit >= 0; bit--) {
        Zelvaro.varnet_append(step_text((address >> bit) & 1 ? "1" : "0", "R"), -1, -1);
    }
    var rw = Zelvaro.varnet_gui_get_value("trig_rw");
    Zelvaro.varnet_append(step_text(rw == 0 ? "0" : (rw == 1 ? "1" : "X"), "R"), -1, -1);
}

/* Signal building --------------------------------------------------------- */

/* Writes I2C transfers into the two lines of a signal builder; signal
   builders load it as the builder object of this file. */
Zelvaro.BuilderObject = {
    config: function (sda, scl, quarter_period) {
        this.q = Math.max(1, Math.round(quarter_period));
        this.time = Zelvaro.builder_get_samples_acc(scl);
        this.lanes = [{ ch: sda, level: -1, written: this.time }, { ch: scl, level: -1, written: this.time }];
        this.sda = 1;
        this.scl = 1;
    },

    // Holds the current levels for a number of quarter periods.
    hold: function (quarters) {
        var levels = [this.sda, this.scl];
        for (var i = 0; i < 2; i++) {
            var lane = this.lanes[i];
            if (levels[i] != lane.level) {
                this.flush_lane(lane);
                lane.level = levels[i];
            }
        }
        this.time += quarters * this.q;
    },

    flush_lane: function (lane) {
        if (lane.level >= 0 && this.time > lane.written) {
            Zelvaro.builder_add_samples(lane.ch, lane.level, this.time - lane.written);
            lane.written = this.time;
        }
    },

    start: function () {
        this.sda = 1;
        this.hold(1);
        this.scl = 1;
        this.hold(2);
        this.sda = 0;
        this.hold(2);
        this.scl = 0;
        this.hold(1);
    },

    stop: function () {
        this.sda = 0;
        this.hold(1);
        this.scl = 1;
        this.hold(2);
        this.sda = 1;
        this.hold(4);
    },

    bit: function (value) {
        this.sda = value ? 1 : 0;
        this.hold(1);
        this.scl = 1;
        this.hold(2);
        this.scl = 0;
        this.hold(1);
    },

    // One byte and its acknowledge (ack false: the receiver leaves SDA high).
    put_byte: function (value, ack) {
        for (var i = 7; i >= 0; i--) {
            this.bit((value >> i) & 1);
        }
        this.bit(ack ? 0 : 1);
    },

    // A whole transfer: start, address with direction, the bytes, stop. A
    // read ends with the master's NACK.
    transfer: function (address, read, bytes) {
        this.start();
        this.put_byte((address << 1) | (read ? 1 : 0), true);
        for (var i = 0; i < bytes.length; i++) {
            this.put_byte(bytes[i], !(read && i == bytes.length - 1));
        }
        this.stop();
    },

    idle: function (quarters) {
        this.sda = 1;
        this.scl = 1;
        this.hold(quarters);
    },

    // Writes what is still held back; call it last.
    end: function () {
        this.hold(0);
        for (var i = 0; i < 2; i++) {
            this.flush_lane(this.lanes[i]);
        }
    }
};

function on_build_demo_signals()
{
    var samples = Zelvaro.builder_get_maximum_samples_count();
    var rate = Zelvaro.builder_get_sample_rate();
    var builder = Zelvaro.BuilderObject;
    // A 100 kHz clock, or the fastest the sampling rate shows well.
    var quarter = Math.max(1, Math.round(rate / 400000));
    builder.config(setting("ch_sda", 0), setting("ch_scl", 1), quarter);
    builder.idle(8);
    var transfer_samples = quarter * 4 * 9 * 6 + quarter * 40;
    var counter = 0;
    while (builder.time + transfer_samples < samples) {
        builder.transfer(0x50, false, [0x00, counter & 0xFF, 0x48, 0x69]);
        builder.idle(20);
        builder.transfer(0x50, true, [0x48, 0x69]);
        builder.idle(40);
        counter++;
    }
    builder.idle(Math.max(0, Math.floor((samples - builder.time) / builder.q)));
    builder.end();
}
