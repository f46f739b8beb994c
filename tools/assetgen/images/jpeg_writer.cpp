// SPDX-License-Identifier: Zlib
#include "jpeg_writer.h"

#include <cstdlib>
#include <stdexcept>

// Compresses packed RGB rows into a JPEG held in memory, with the caller's layout deciding
// quality, chroma sampling, scans and restarts. The order of calls matters: jpeg_set_defaults
// would overwrite the layout's settings if it came after them, and all of them must be in place
// before compression starts.
std::vector<std::uint8_t> encode_jpeg(const std::vector<std::uint8_t>& rgb, int width, int height,
                                      const JpegLayout& layout) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* output = nullptr;
    unsigned long output_size = 0;
    jpeg_mem_dest(&cinfo, &output, &output_size);

    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, layout.quality, TRUE);
    // Entry 0 is the DC step. This has to follow jpeg_set_quality, which fills the whole table
    // again.
    if (layout.luma_dc_step > 0) cinfo.quant_tbl_ptrs[0]->quantval[0] = static_cast<UINT16>(layout.luma_dc_step);
    // The integer transform gives the same bytes with and without SIMD.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = TRUE;
    const int luma_sampling = layout.chroma_halved ? 2 : 1;
    cinfo.comp_info[0].h_samp_factor = luma_sampling;
    cinfo.comp_info[0].v_samp_factor = luma_sampling;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    // libjpeg keeps a pointer into the layout's vector, so the scans must stay alive until
    // compression finishes.
    if (!layout.scans.empty()) {
        cinfo.scan_info = layout.scans.data();
        cinfo.num_scans = static_cast<int>(layout.scans.size());
    }
    cinfo.restart_interval = layout.restart_interval;

    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<std::uint8_t*>(rgb.data()) + static_cast<std::size_t>(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The pointer and size are final only after jpeg_finish_compress. The buffer is the caller's
    // to free; jpeg_destroy_compress leaves it alone.
    std::vector<std::uint8_t> file(output, output + output_size);
    std::free(output);
    jpeg_destroy_compress(&cinfo);
    return file;
}
