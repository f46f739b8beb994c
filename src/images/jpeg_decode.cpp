#include "images/jpeg_decode.h"

#include <csetjmp>

#include "images/memory_source.h"

namespace {

// Far beyond the show's pictures; keeps a hostile header from asking for gigabytes.
constexpr std::uint64_t kMaxPixels = 4096u * 4096u;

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

// Warnings and traces are not shown, nor messages formatted.
void emit_message(j_common_ptr, int) {}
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

// Writes every row of the image again, straight into its pixels; false when
// the input ran out before the last row.
bool output_pass(j_decompress_ptr cinfo, ImageRecord& image) {
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    JSAMPROW row = image.pixels.data();
    while (cinfo->output_scanline < cinfo->output_height) {
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
        row += stride;
    }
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
    cinfo->do_block_smoothing = multi;
    cinfo->out_color_space = JCS_EXT_BGRX;
    if (!jpeg_start_decompress(cinfo)) return false;

    image.width = static_cast<std::int32_t>(cinfo->output_width);
    image.height = static_cast<std::int32_t>(cinfo->output_height);
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0);

    // The whole file is in memory, so a pass cut short or a scan that never
    // arrives means the file ends early: stop rather than wait for more.
    if (multi) {
        while (!jpeg_input_complete(cinfo)) {
            jpeg_start_output(cinfo, cinfo->input_scan_number);
            const bool pass_complete = output_pass(cinfo, image);
            if (!jpeg_finish_output(cinfo) || !pass_complete) return false;
        }
    } else if (!output_pass(cinfo, image)) {
        return false;
    }
    if (!jpeg_finish_decompress(cinfo)) return false;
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
