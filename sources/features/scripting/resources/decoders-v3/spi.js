/* Protocol meta info:
<NAME> SPI </NAME>
<DESCRIPTION>
Serial Peripheral Interface decoder.
Decodes MOSI and MISO words of 4 to 32 bits in all four SPI modes, with or
without a chip select line, most or least significant bit first.
</DESCRIPTION>
<VERSION> 1.0 </VERSION>
<AUTHOR_NAME> Velomar </AUTHOR_NAME>
<AUTHOR_URL> https://scripts.zelvaro.example </AUTHOR_URL>
<HELP_URL> https://scripts.zelvaro.example/help/spi </HELP_URL>
<COPYRIGHT> Copyright Velomar. All rights reserved. </COPYRIGHT>
<LICENSE> This script may be used and shared under the same terms as the public Zelvaro script collection. </LICENSE>
<RELEASE_NOTES>
V1.0:  Initial release.
</RELEASE_NOTES>
*/

/* Configuration page ------------------------------------------------------ */

function on_draw_gui_decoder()
{
    Zelvaro.gui_add_ch_selector("ch_mosi", "MOSI", "MOSI");
    Zelvaro.gui_add_ch_selector("ch_miso", "MISO", "MISO");
    Zelvaro.gui_add_ch_selector("ch_clk", "Clock (SCLK)", "SCLK");
    Zelvaro.gui_add_ch_selector("ch_cs", "Chip select", "CS");
    Zelvaro.gui_add_check_box("use_miso", "Decode MISO", true);
    Zelvaro.gui_add_check_box("use_cs", "Use the chip select line", true);

    Zelvaro.gui_add_combo_box("mode", "SPI mode");
    Zelvaro.gui_add_item_to_combo_box("Mode 0 (CPOL = 0, CPHA = 0)", true);
    Zelvaro.gui_add_item_to_combo_box("Mode 1 (CPOL = 0, CPHA = 1)", false);
    Zelvaro.gui_add_item_to_combo_box("Mode 2 (CPOL = 1, CPHA = 0)", false);
    Zelvaro.gui_add_item_to_combo_box("Mode 3 (CPOL = 1, CPHA = 1)", false);

    Zelvaro.gui_add_separator("Words");
    Zelvaro.gui_add_combo_box("bits", "Bits per word");
    for (var n = 4; n <= 32; n++) {
        Zelvaro.gui_add_item_to_combo_box(n + " bits per word", n == 8);
    }
    Zelvaro.gui_add_combo_box("order", "Bit order");
    Zelvaro.gui_add_item_to_combo_box("MSB first (standard)", true);
    Zelvaro.gui_add_item_to_combo_box("LSB first", false);
    Zelvaro.gui_add_combo_box("cs_active", "Chip select polarity");
    Zelvaro.gui_add_item_to_combo_box("Active low (standard)", true);
    Zelvaro.gui_add_item_to_combo_box("Active high", false);

    Zelvaro.gui_add_combo_box("format", "Data format");
    Zelvaro.gui_add_item_to_combo_box("HEX", true);
    Zelvaro.gui_add_item_to_combo_box("ASCII", false);
    Zelvaro.gui_add_item_to_combo_box("Decimal", false);
    Zelvaro.gui_add_item_to_combo_box("Binary", false);
    Zelvaro.gui_add_check_box("points", "Mark the sampling points", false);
}

function on_eval_gui_decoder()
{
    var used = [Zelvaro.gui_get_value("ch_mosi"), Zelvaro.gui_get_value("ch_clk")];
    if (Zelvaro.gui_get_value("use_miso")) {
        used.push(Zelvaro.gui_get_value("ch_miso"));
    }
    if (Zelvaro.gui_get_value("use_cs")) {
        used.push(Zelvaro.gui_get_value("ch_cs"));
    }
    for (var i = 0; i < used.length; i++) {
        for (var j = i + 1; j < used.length; j++) {
            if (used[i] == used[j]) {
                return "Each SPI line needs a channel of its own.";
            }
        }
    }
    return "";
}

/* Decoder ----------------------------------------------------------------- */

var cfg;         // the configuration of this run
var cs_line;     // cursor over the chip select transitions (null without chip select)
var data_lines;  // cursors over the MOSI and MISO transitions
var segment;     // the chip select period being decoded: {start, end}, end -1 while open
var position;    // the clock edge after which the next word begins
var transaction; // words of the open transaction, for the packet view
var words_done;  // words decoded in this run
var texts;       // per line label, the item texts of each word value met (words of up to 16 bits)

// The decoding calls, copied from the Zelvaro object at each call of
// on_decode_signals: finding a name on that object costs about as much as
// the call itself.
var api;

function bind_api()
{
    return {
        trs_get_next: Zelvaro.trs_get_next,
        trs_get_before: Zelvaro.trs_get_before,
        sync_decode: Zelvaro.sync_decode,
        dec_item_new: Zelvaro.dec_item_new,
        dec_item_add_content: Zelvaro.dec_item_add_content,
        dec_item_add_sample_point: Zelvaro.dec_item_add_sample_point,
        dec_item_emphasize_warning: Zelvaro.dec_item_emphasize_warning,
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
    c.mosi = setting("ch_mosi", 0);
    c.miso = setting("ch_miso", 1);
    c.clk = setting("ch_clk", 2);
    c.cs = setting("ch_cs", 3);
    c.use_miso = setting("use_miso", true);
    c.use_cs = setting("use_cs", true);
    var mode = setting("mode", 0);
    // Modes 0 and 3 sample on rising edges, 1 and 2 on falling ones.
    c.polarity = (mode == 0 || mode == 3) ? 1 : 0;
    c.bits = setting("bits", 4) + 4;
    c.msb_first = setting("order", 0) == 0;
    c.cs_active = setting("cs_active", 0) == 0 ? 0 : 1;
    c.format = setting("format", 0);
    c.points = setting("points", false);
    // sync_decode finds the clock edges of each word; it wants a data line
    // too, but the data is read apart (word_at_edges). The clock itself is
    // the cheapest one to give: it needs no cursor of its own.
    c.edge_data = [c.clk];
    // The clock edges of as many whole words as one call may give (64 bits).
    c.batch_edges = Math.floor(64 / c.bits) * c.bits;
    return c;
}

function open_line(ch)
{
    Zelvaro.trs_reset(ch);
    var first = api.trs_get_next(ch);
    if (first.value > 1) {
        return null;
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
        cs_line = null;
        data_lines = null;
        segment = null;
        transaction = [];
        words_done = 0;
        texts = { "MOSI: ": [], "MISO: ": [] };
        if (!cfg.use_cs) {
            segment = { start: 0, end: -1 };
            position = 0;
        }
    }
    if (data_lines == null) {
        data_lines = { mosi: open_line(cfg.mosi), miso: cfg.use_miso ? open_line(cfg.miso) : null };
        if (data_lines.mosi == null || (cfg.use_miso && data_lines.miso == null)) {
            data_lines = null;
            return; // no data captured yet
        }
        start_batches(data_lines.mosi);
        if (cfg.use_miso) {
            start_batches(data_lines.miso);
        }
    }
    var available = Zelvaro.get_available_samples();
    for (;;) {
        if (segment == null && !open_segment()) {
            break;
        }
        if (segment.end < 0 && cfg.use_cs) {
            segment.end = find_edge(cs_line, segment.start, 1 - cfg.cs_active);
        }
        if (!decode_segment(available)) {
            break; // waiting for more data
        }
        end_transaction();
        segment = null;
    }
    if (!cfg.use_cs) {
        end_transaction();
    }
}

// Finds the next chip select period; false when it has not begun yet.
function open_segment()
{
    if (cs_line == null) {
        cs_line = open_line(cfg.cs);
        if (cs_line == null) {
            return false;
        }
        if (cs_line.prev.value == cfg.cs_active) {
            segment = { start: cs_line.prev.sample_index, end: -1 };
            position = segment.start;
            return true;
        }
    }
    var start = find_edge(cs_line, 0, cfg.cs_active);
    if (start < 0) {
        return false;
    }
    segment = { start: start, end: -1 };
    position = start;
    return true;
}

// Decodes the words of the open segment; false when its end is not captured yet.
// The clock edges are read in batches: one sync_decode call gives the
// sampling edges of several words (cfg.batch_edges), which are cut into
// words here. Each word gets the edges that a call starting at the end of
// the word before would give; the one case where they differ, a sampling
// edge doubled on the sample where the word before ended (that call would
// pass over it), has the batch read again from there.
function decode_segment(available)
{
    var bits = cfg.bits;
    var batch = cfg.batch_edges;
    for (;;) {
        var base = position;
        var r = api.sync_decode(cfg.clk, cfg.edge_data, base, cfg.polarity, cfg.msb_first, batch, false, 0,
                                segment.end);
        var points = r.sampling_points;
        var count = points.length;
        var k = 0;
        for (; k + bits <= count; k += bits) {
            if (k > 0 && points[k] == points[k - 1]) {
                break;
            }
            var end = base + points[k + bits - 1];
            if (end > available) {
                return false;
            }
            write_word(points, base, k, end);
            position = end;
            if ((++words_done & 1023) == 0) {
                if (Zelvaro.abort_is_requested()) {
                    return false;
                }
                Zelvaro.report_progress(Math.floor(position * 100 / available));
            }
        }
        if (k > 0 && k < count && points[k] == points[k - 1]) {
            continue; // the rest is read again from the end of the last word
        }
        if (count == batch) {
            continue; // every edge of the batch made a word: more may follow
        }
        // What follows the last whole word: part of a word or nothing.
        var rest = count - k;
        var rest_start = rest > 0 ? base + points[k] : position;
        var rest_end = rest > 0 ? base + points[count - 1] : position;
        if (r.unsigned_words.length == 0) {
            // The clock has no further edge yet: the segment goes on unless it has ended.
            if (segment.end < 0) {
                return false;
            }
        } else if (rest_end > available) {
            return false;
        }
        if (rest > 0) {
            write_incomplete(rest_start, rest_end, rest);
        }
        return true;
    }
}

function format_word(w, short_form)
{
    var hex = w.toString(16).toUpperCase();
    while (hex.length * 4 < cfg.bits) {
        hex = "0" + hex;
    }
    switch (cfg.format) {
    case 1:
        if (w >= 32 && w < 127) {
            return short_form ? String.fromCharCode(w) : "'" + String.fromCharCode(w) + "'";
        }
        return short_form ? hex : "0x" + hex;
    case 2:
        return "" + w;
    case 3:
        var bin = w.toString(2);
        while (bin.length < cfg.bits) {
            bin = "0" + bin;
        }
        return short_form ? bin : "0b" + bin;
    default:
        return short_form ? hex : "0x" + hex;
    }
}

// The long and short texts of a word on a data line. Formatting is most of
// the script's own work, and words repeat.
function word_texts(label, w)
{
    var known = texts[label];
    var t = known[w];
    if (t === undefined) {
        t = [label + format_word(w, false), format_word(w, true)];
        if (cfg.bits <= 16) {
            known[w] = t;
        }
    }
    return t;
}

// A word whose sampling edges are points[first] to points[first + bits - 1], after base.
function write_item(ch, points, base, first, start, end, w, label)
{
    if (api.dec_item_new(ch, start, end) != 1) {
        return;
    }
    var t = texts[label][w]; // word_texts when not known yet
    if (t === undefined) {
        t = word_texts(label, w);
    }
    api.dec_item_add_content(t[0]);
    api.dec_item_add_content(t[1]);
    if (cfg.points) {
        for (var k = 0; k < cfg.bits; k++) {
            var bit = cfg.msb_first ? Math.floor(w / Math.pow(2, cfg.bits - 1 - k)) % 2
                                    : Math.floor(w / Math.pow(2, k)) % 2;
            api.dec_item_add_sample_point(base + points[first + k], bit == 1 ? "1" : "0");
        }
    }
    api.dec_item_end();
    api.hex_view_add_byte(ch, start, end, w % 256);
}

// A data line's word, read at the word's clock edges. A sender sets its data
// up before the sampling edge; on a capture sampled about twice per clock
// period the change may show on the edge's own sample (the set-up time falls
// inside one sample period), and that new level is the bit. (sync_decode's
// words hold the level just before each edge, which would be the old bit.)
function word_at_edges(l, points, base, first)
{
    var count = cfg.bits;
    var msb_first = cfg.msb_first;
    var w = 0;
    // data_level_at's walk over the line's batch, done here while the batch
    // lasts: a call per bit costs more than the walk itself.
    var edges = l.edges;
    var known = edges.length;
    var j = l.k;
    var levels = l.levels;
    var line_base = l.base;
    for (var k = 0; k < count; k++) {
        var sample = base + points[first + k];
        var offset = sample - line_base;
        while (j < known && edges[j] <= offset) {
            j++;
        }
        var bit;
        if (j < known) {
            bit = (levels >>> j) & 1;
        } else {
            l.k = j;
            bit = data_level_at(l, sample);
            edges = l.edges;
            known = edges.length;
            j = l.k;
            levels = l.levels;
            line_base = l.base;
        }
        if (msb_first) {
            w = w * 2 + bit;
        } else if (bit == 1) {
            w += Math.pow(2, k);
        }
    }
    l.k = j;
    return w;
}

// A data line's transitions are read in batches: sync_decode with the line
// as its own clock, on every edge, gives the samples of up to batch_edges
// transitions after a sample and, as the word's bits, the level just before
// each. The level in force at a sample is then the level just before the
// first of them that lies after it. One call and one result stand for a
// batch instead of an object per transition. Near the end of the captured
// data, where a batch comes back short and without its word, the level is
// asked for directly.
var batch_edges = 32;

function start_batches(l)
{
    l.data = [l.ch];
    l.base = l.prev.sample_index; // the batch's edges lie after this sample
    l.edges = [];                 // their offsets from base
    l.levels = 0;                 // bit k: the level just before edge k
    l.k = 0;                      // the first edge not passed yet
}

// The level in force at a sample (samples must not go back between calls).
function data_level_at(l, sample)
{
    for (;;) {
        var edges = l.edges;
        var count = edges.length;
        var k = l.k;
        var offset = sample - l.base;
        while (k < count && edges[k] <= offset) {
            k++;
        }
        l.k = k;
        if (k < count) {
            return (l.levels >>> k) & 1;
        }
        if (count > 0) {
            l.base += edges[count - 1];
        }
        var r = api.sync_decode(l.ch, l.data, l.base, 2, false, batch_edges, false, 0, -1);
        if (r.unsigned_words.length == 0) {
            // Fewer edges than a batch are captured so far; try again next time.
            l.edges = [];
            l.k = 0;
            return api.trs_get_before(l.ch, sample).value;
        }
        l.edges = r.sampling_points;
        l.levels = r.unsigned_words[0];
        l.k = 0;
    }
}

function write_word(points, base, first, end)
{
    var start = base + points[first];
    var mosi = word_at_edges(data_lines.mosi, points, base, first);
    write_item(cfg.mosi, points, base, first, start, end, mosi, "MOSI: ");
    var miso = -1;
    if (cfg.use_miso) {
        miso = word_at_edges(data_lines.miso, points, base, first);
        write_item(cfg.miso, points, base, first, start, end, miso, "MISO: ");
    }
    transaction.push({ start: start, end: end, mosi: mosi, miso: miso });
    if (transaction.length >= 64) {
        end_transaction();
    }
}

function write_incomplete(start, end, valid_bits)
{
    if (api.dec_item_new(cfg.mosi, start, end) == 1) {
        api.dec_item_add_content("Incomplete word (" + valid_bits + " of " + cfg.bits + " bits)");
        api.dec_item_add_content("?");
        api.dec_item_emphasize_warning();
        api.dec_item_end();
    }
}

function hex_list(words, key, label)
{
    var list = [];
    for (var i = 0; i < words.length; i++) {
        list.push(word_texts(label, words[i][key])[1]);
    }
    return list.join(" ");
}

function end_transaction()
{
    if (transaction.length == 0) {
        return;
    }
    var first = transaction[0];
    var last = transaction[transaction.length - 1];
    api.packet_view_add_packet(true, cfg.mosi, first.start, last.end, "SPI",
                                   transaction.length + (transaction.length == 1 ? " word" : " words"),
                                   Zelvaro.PacketColors.Wrap.Title, Zelvaro.PacketColors.Wrap.Content);
    // Lines of at most eight words.
    for (var i = 0; i < transaction.length; i += 8) {
        var part = transaction.slice(i, i + 8);
        var from = part[0].start;
        var to = part[part.length - 1].end;
        api.packet_view_add_packet(false, cfg.mosi, from, to, "MOSI", hex_list(part, "mosi", "MOSI: "),
                                       Zelvaro.PacketColors.Data.Title, Zelvaro.PacketColors.Data.Content);
        if (cfg.use_miso) {
            api.packet_view_add_packet(false, cfg.miso, from, to, "MISO", hex_list(part, "miso", "MISO: "),
                                           Zelvaro.PacketColors.Misc.Title, Zelvaro.PacketColors.Misc.Content);
        }
    }
    transaction = [];
}

/* Signal building --------------------------------------------------------- */

/* Writes SPI transfers into the four lines of a signal builder; signal
   builders load it as the builder object of this file. */
Zelvaro.BuilderObject = {
    config: function (clk, mosi, miso, cs, cs_active, mode, bits, msb_first, half_period) {
        this.clk = clk;
        this.mosi = mosi;
        this.miso = miso;
        this.cs = cs;
        this.cs_active = cs_active;
        this.cpol = (mode == 2 || mode == 3) ? 1 : 0;
        this.cpha = (mode == 1 || mode == 3) ? 1 : 0;
        this.bits = bits;
        this.msb_first = msb_first;
        this.half = Math.max(1, Math.round(half_period));
        this.time = Zelvaro.builder_get_samples_acc(clk);
        this.lanes = [];
        var channels = [cs, clk, mosi, miso];
        for (var i = 0; i < channels.length; i++) {
            if (channels[i] >= 0) {
                this.lanes.push({ ch: channels[i], level: -1, written: this.time });
            }
        }
        this.levels = {};
        this.levels[cs] = 1 - cs_active;
        this.levels[clk] = this.cpol;
        this.levels[mosi] = 1;
        this.levels[miso] = 1;
    },

    // Holds the current levels for a number of samples; a lane is written
    // only when its level changes.
    hold: function (samples) {
        for (var i = 0; i < this.lanes.length; i++) {
            var lane = this.lanes[i];
            var level = this.levels[lane.ch];
            if (level != lane.level) {
                this.flush_lane(lane);
                lane.level = level;
            }
        }
        this.time += samples;
    },

    flush_lane: function (lane) {
        if (lane.level >= 0 && this.time > lane.written) {
            Zelvaro.builder_add_samples(lane.ch, lane.level, this.time - lane.written);
            lane.written = this.time;
        }
    },

    bit_of: function (word, k) {
        var shift = this.msb_first ? this.bits - 1 - k : k;
        return Math.floor(word / Math.pow(2, shift)) % 2;
    },

    // One chip select period exchanging the words of both lists.
    transfer: function (mosi_words, miso_words) {
        this.levels[this.cs] = this.cs_active;
        this.hold(this.half * 2);
        for (var w = 0; w < mosi_words.length; w++) {
            var out = mosi_words[w];
            var back = w < miso_words.length ? miso_words[w] : 0;
            for (var k = 0; k < this.bits; k++) {
                this.levels[this.mosi] = this.bit_of(out, k);
                this.levels[this.miso] = this.bit_of(back, k);
                // The sampling edge is the leading one with CPHA 0, the trailing one with CPHA 1.
                this.levels[this.clk] = this.cpha == 0 ? this.cpol : 1 - this.cpol;
                this.hold(this.half);
                this.levels[this.clk] = this.cpha == 0 ? 1 - this.cpol : this.cpol;
                this.hold(this.half);
            }
            this.levels[this.clk] = this.cpol;
        }
        this.hold(this.half * 2);
        this.levels[this.cs] = 1 - this.cs_active;
        this.levels[this.mosi] = 1;
        this.levels[this.miso] = 1;
        this.hold(this.half * 2);
    },

    idle: function (samples) {
        this.hold(samples);
    },

    // Writes what is still held back; call it last.
    end: function () {
        this.hold(0);
        for (var i = 0; i < this.lanes.length; i++) {
            this.flush_lane(this.lanes[i]);
        }
    }
};

function on_build_demo_signals()
{
    var samples = Zelvaro.builder_get_maximum_samples_count();
    var rate = Zelvaro.builder_get_sample_rate();
    var bits = setting("bits", 4) + 4;
    var use_miso = setting("use_miso", true);
    var builder = Zelvaro.BuilderObject;
    // A 100 kHz clock, or the fastest the sampling rate shows well.
    var half = Math.max(2, Math.round(rate / 200000));
    builder.config(setting("ch_clk", 2), setting("ch_mosi", 0), use_miso ? setting("ch_miso", 1) : -1,
                   setting("use_cs", true) ? setting("ch_cs", 3) : -1, setting("cs_active", 0) == 0 ? 0 : 1,
                   setting("mode", 0), bits,
                   setting("order", 0) == 0, half);
    var transfer_samples = half * (2 * bits * 4 + 6);
    var counter = 0;
    builder.idle(half * 10);
    while (builder.time + transfer_samples + half * 20 < samples) {
        var command = [0x9F, counter & 0xFF, (counter * 7) & 0xFF, 0x5A];
        var answer = [0xFF, 0xC2, (counter * 3) & 0xFF, 0xA5];
        builder.transfer(command, answer);
        builder.idle(half * 20);
        counter++;
    }
    builder.idle(Math.max(0, samples - builder.time));
    builder.end();
}
