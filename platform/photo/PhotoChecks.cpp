#include "PhotoChecks.h"

#include "PhotoFormat.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h, which it needs

namespace velm::PhotoChecks {

namespace {

// An arithmetic-coded JPEG cut short, or damaged so that its decoder ends early, is not told
// by libjpeg: where the Huffman decoder warns of a premature end, the arithmetic decoder
// reads zeros past the end of a scan's data (legal in arithmetic coding: an encoder drops its
// last zero bytes) and draws stripes. libjpeg reads the file here first, scan by scan: a scan
// whose data runs out with more than a tenth of its rows still to come, a bad arithmetic
// code, or a decoder that leaves more than a few dozen bytes of a scan unread, means a
// damaged file.
struct ArithmeticCheck {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    QString error;
};

extern "C" {
static void arithmeticCheckExit(j_common_ptr info)
{
    auto *check = reinterpret_cast<ArithmeticCheck *>(info->err);
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    check->error = QString::fromLatin1(text);
    std::longjmp(check->jump, 1);
}
// Every warning (libjpeg's own handler passes on only the first).
static void arithmeticCheckWarning(j_common_ptr info, int level)
{
    auto *check = reinterpret_cast<ArithmeticCheck *>(info->err);
    constexpr int kMostUnreadBytes = 64;
    if (level >= 0 || !check->error.isEmpty())
        return;
    if (info->err->msg_code == JWRN_ARITH_BAD_CODE)
        check->error = QStringLiteral("bad arithmetic code");
    else if (info->err->msg_code == JWRN_EXTRANEOUS_DATA && info->err->msg_parm.i[0] > kMostUnreadBytes)
        check->error = QStringLiteral("the decoder stopped %1 bytes before the end of the data").arg(info->err->msg_parm.i[0]);
}
}

} // namespace

bool arithmeticJpegIsWhole(const QByteArray &data, QString *error)
{
    jpeg_decompress_struct info{};
    ArithmeticCheck check;
    info.err = jpeg_std_error(&check.manager);
    check.manager.error_exit = arithmeticCheckExit;
    check.manager.emit_message = arithmeticCheckWarning;
    volatile bool whole = false;
    if (setjmp(check.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&info, TRUE);
        info.buffered_image = TRUE;
        info.scale_num = 1;
        info.scale_denom = 8;
        jpeg_start_decompress(&info);
        bool ended = false;
        while (!ended && check.error.isEmpty()) {
            switch (jpeg_consume_input(&info)) {
            case JPEG_REACHED_SOS:
                // libjpeg's own count, as a second guard behind PhotoFormat::jpegScanCount.
                if (info.input_scan_number > PhotoFormat::kMaxJpegScans)
                    check.error = QStringLiteral("a JPEG of more than %1 scans").arg(PhotoFormat::kMaxJpegScans);
                break;
            case JPEG_ROW_COMPLETED:
                if (info.unread_marker && info.input_iMCU_row * 10 < info.total_iMCU_rows * 9)
                    check.error = QStringLiteral("the data ends before the image does");
                break;
            case JPEG_REACHED_EOI:
            case JPEG_SUSPENDED:
                ended = true;
                break;
            default:
                break;
            }
        }
        whole = check.error.isEmpty();
    }
    jpeg_destroy_decompress(&info);
    if (!whole)
        *error = check.error;
    return whole;
}

} // namespace velm::PhotoChecks
