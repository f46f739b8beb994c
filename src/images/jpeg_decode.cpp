// SPDX-License-Identifier: Zlib
#include "images/jpeg_decode.h"

#include <csetjmp>

#include "images/memory_source.h"

namespace {

// Far beyond the show's pictures; keeps a hostile header from asking for gigabytes.
constexpr std::uint64_t kMaxPixels = 4096u * 4096u;
// Far beyond a real progressive file (the show's pictures have 14 and 7).
// Each scan is a pass over every block of the image, so this and the pixel
// limit bound the work a file can ask for.
constexpr int kMaxScans = 100;

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf abandon;
};

struct JpegDecoder {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    MemorySource source;
};

// libjpeg must not be returned into after a fatal error: leave it for good.
[[noreturn]] void error_exit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->abandon, 1);
}

// A warning means libjpeg made up for damaged or missing data (a premature
// end, corrupt entropy data, an inconsistent progression): the file is
// refused. Traces are not shown, nor messages formatted.
void emit_message(j_common_ptr cinfo, int level) {
    if (level < 0) error_exit(cinfo);
}
void output_message(j_common_ptr) {}
void format_message(j_common_ptr, char*) {}
void reset_error_mgr(j_common_ptr) {}

void attach_error_manager(JpegDecoder& decoder) {
    jpeg_error_mgr& manager = decoder.error.manager;
    manager.error_exit = error_exit;
    manager.emit_message = emit_message;
    manager.output_message = output_message;
    manager.format_message = format_message;
    manager.reset_error_mgr = reset_error_mgr;
    manager.trace_level = 0;
    manager.num_warnings = 0;
    manager.msg_code = 0;
    decoder.cinfo.err = &manager;
}

// Appends the image's rows to its pixels; false when the input ran out before
// the last row. The pixels grow row by row, so a file whose data ends early
// costs only the rows it had.
bool output_pass(j_decompress_ptr cinfo, ImageRecord& image) {
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    image.pixels.reserve(stride * static_cast<std::size_t>(image.height));
    while (cinfo->output_scanline < cinfo->output_height) {
        image.pixels.resize(image.pixels.size() + stride);
        JSAMPROW row = image.pixels.data() + image.pixels.size() - stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
    }
    return true;
}

// Reads every scan of a multi-scan file into libjpeg's coefficient buffer;
// false when the data ends first or there are more than kMaxScans. Notes in
// components_seen which components the scans held.
bool read_all_scans(j_decompress_ptr cinfo, unsigned& components_seen) {
    for (;;) {
        for (int i = 0; i < cinfo->comps_in_scan; ++i)
            components_seen |= 1u << cinfo->cur_comp_info[i]->component_index;
        int status;
        do {
            status = jpeg_consume_input(cinfo);
            if (status == JPEG_SUSPENDED) return false;
            if (status == JPEG_REACHED_EOI) return true;
        } while (status != JPEG_REACHED_SOS);
        if (cinfo->input_scan_number > kMaxScans) return false;
    }
}

// A progressive file that stops after its first scans is well formed, and so
// is a sequential one with a component's scan left out: the image is whole
// only when every coefficient of every component arrived at full precision.
bool every_coefficient_arrived(j_decompress_ptr cinfo, unsigned components_seen) {
    if (!cinfo->progressive_mode) return components_seen == (1u << cinfo->num_components) - 1;
    for (int component = 0; component < cinfo->num_components; ++component)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[component][k] != 0) return false;
    return true;
}

// libjpeg's extended BGRX output fills the fourth byte with 0xFF.
void clear_alpha(ImageRecord& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 0;
}

// Holds no object that would need destroying: error_exit may jump out of any
// libjpeg call below.
bool decode_steps(JpegDecoder& decoder, MemoryFile& file, ImageRecord& image) {
    j_decompress_ptr cinfo = &decoder.cinfo;
    jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    memory_source_attach(cinfo, decoder.source, file);
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (static_cast<std::uint64_t>(cinfo->image_width) * cinfo->image_height > kMaxPixels) return false;

    const boolean multi = jpeg_has_multiple_scans(cinfo);
    cinfo->buffered_image = multi;
    cinfo->dct_method = JDCT_FLOAT;
    cinfo->out_color_space = JCS_EXT_BGRX;
    if (!jpeg_start_decompress(cinfo)) return false;

    // The whole file is in memory, so a pass cut short or a scan that never
    // arrives means the file ends early: stop rather than wait for more. A
    // multi-scan file is read to its end before its one output pass.
    if (multi) {
        unsigned components_seen = 0;
        if (!read_all_scans(cinfo, components_seen) || !every_coefficient_arrived(cinfo, components_seen)) return false;
        if (!jpeg_start_output(cinfo, cinfo->input_scan_number)) return false;
    }
    image.width = static_cast<std::int32_t>(cinfo->output_width);
    image.height = static_cast<std::int32_t>(cinfo->output_height);
    const bool pass_complete = output_pass(cinfo, image);
    if (multi && !jpeg_finish_output(cinfo)) return false;
    if (!pass_complete || !jpeg_finish_decompress(cinfo)) return false;
    clear_alpha(image);
    return true;
}

bool run_decode(JpegDecoder& decoder, MemoryFile& file, ImageRecord& image) {
    if (setjmp(decoder.error.abandon)) return false;
    return decode_steps(decoder, file, image);
}

}  // namespace

std::optional<ImageRecord> decode_jpeg(MemoryFile& file) {
    JpegDecoder decoder{};
    attach_error_manager(decoder);
    ImageRecord image;
    const bool decoded = run_decode(decoder, file, image);
    jpeg_destroy_decompress(&decoder.cinfo);
    if (!decoded) return std::nullopt;
    return image;
}
