// The editor's picture check and the game's texture loader over the same files: the pictures fuzzing kept, and those
// that once crashed or hung the window. Each file is taken by both, with the same pixels, or refused by both.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSize>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ide/scene/resource_check.h"
#include "runtime/engine/graphics/ZVTexture.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/temp_dir.h"

namespace {

struct Verdict {
    QString editor;    // the editor's reason, empty when taken
    QImage image;      // as the preview shows it
    std::string game;  // what the game's loader printed
    int gameWidth = 0;
    int gameHeight = 0;
};

Verdict judge(const std::string& path) {
    Verdict verdict;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    QSize header;
    verdict.editor = resourcecheck::pictureProblem(fd, nullptr, &header);
    if (verdict.editor.isEmpty()) {
        verdict.editor = resourcecheck::pictureProblem(fd, &verdict.image);
        if (verdict.editor.isEmpty()) {
            EXPECT_EQ(verdict.image.size(), header) << path;
        }
    }
    ::close(fd);
    // Without a GL context the texture keeps its pixels for later; it lives as long as the process, like the game's.
    testing::internal::CaptureStdout();
    auto* texture = new ZVTexture(path);
    verdict.game = testing::internal::GetCapturedStdout();
    verdict.gameWidth = texture->getWidth();
    verdict.gameHeight = texture->getHeight();
    return verdict;
}

std::string readerFixture(const char* name) {
    return testsupport::fixturesDir() + "/images/reader/" + name;
}

}  // namespace

TEST(PictureReader, FuzzedFilesAreTakenOrRefusedAlikeByTheEditorAndTheGame) {
    const QDir folder(QString::fromStdString(testsupport::fixturesDir() + "/images/fuzz"));
    const QStringList names = folder.entryList(QDir::Files);
    ASSERT_GT(names.size(), 10);
    int taken = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const Verdict verdict = judge(folder.filePath(name).toStdString());
        // Without a GL context the game keeps a picture beyond the texture limit; it refuses it when it makes the
        // texture, with a line of its own.
        const bool beyondLimit =
            verdict.gameWidth > resourcecheck::kMaxTextureSide || verdict.gameHeight > resourcecheck::kMaxTextureSide;
        EXPECT_EQ(verdict.editor.isEmpty(), verdict.game.empty() && !beyondLimit)
            << verdict.editor.toStdString() << " / " << verdict.game;
        if (!verdict.editor.isEmpty()) continue;
        ++taken;
        EXPECT_EQ(verdict.image.width(), verdict.gameWidth);
        EXPECT_EQ(verdict.image.height(), verdict.gameHeight);
    }
    EXPECT_GT(taken, 3);  // the corpus holds pictures as well as damaged files
}

TEST(PictureReader, FilesThatCrashedOrHungTheWindowAreRefusedWithTheReason) {
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"hang_9_bytes.jpg", "no SOF"},  // once read for ever: the reader never saw the file's end
        {"huffman_300_codes.jpg", "Huffman table of 300 codes (at most 256)"},
        {"undefined_huffman_table.jpg", "a scan uses a Huffman table that is not defined"},
        {"hdr_zero_run.hdr", "bad RLE data in HDR (a run of length 0)"},        // read for ever
        {"idat_past_end.png", "PNG image data runs past the end of the file"},  // a gigabyte for 500 bytes
        {"empty_first_idat.png", "empty PNG image data chunk"},
        {"chunk_length_over_2g.png", "PNG chunk length over 2 GB"},  // 2 GB taken for a chunk further on
        // Colours past the palette were read from the stack: different in the editor and the game.
        {"bmp_index_beyond_palette.bmp", "BMP pixel of colour 5 beyond its palette of 2 colours"},
        {"zero_size.png", "0-pixel image"},
        {"zero_size.bmp", "the picture has no pixels (4x0)"},
        {"zero_size.gif", "the picture has no pixels (0x0)"},
        {"zero_size.pgm", "the picture has no pixels (0x0)"},
        {"zero_size.psd", "the picture has no pixels (0x0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = readerFixture(c.file);
        const Verdict verdict = judge(path);
        EXPECT_EQ(verdict.editor, QString::fromLatin1(c.reason));
        EXPECT_EQ(verdict.game, "Failed to load texture: " + path + " (" + c.reason + ")\n");
        EXPECT_EQ(verdict.gameWidth, 0);
    }
}

// 16-bit samples, as ImageMagick writes them: read at their value scaled to 8 bits, by the editor and the game alike.
TEST(PictureReader, SixteenBitPnmIsDecoded) {
    testsupport::TempDir dir;
    const std::string grey = (dir.path() / "deep.pgm").string();
    {
        std::ofstream out(grey, std::ios::binary);
        out << "P5\n1000 1000\n65535\n";
        for (int y = 0; y < 1000; ++y)
            for (int x = 0; x < 1000; ++x) {
                const int value = x * 65535 / 999;
                out.put(char(value >> 8)).put(char(value & 255));
            }
    }
    Verdict verdict = judge(grey);
    ASSERT_EQ(verdict.editor, "");
    EXPECT_EQ(verdict.game, "");
    EXPECT_EQ(verdict.gameWidth, 1000);
    EXPECT_EQ(verdict.gameHeight, 1000);
    ASSERT_EQ(verdict.image.size(), QSize(1000, 1000));
    EXPECT_EQ(verdict.image.pixel(0, 999), qRgba(0, 0, 0, 255));
    EXPECT_EQ(verdict.image.pixel(999, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qRed(verdict.image.pixel(500, 500)), 128);

    // Colour: ImageMagick's red-to-blue gradient, 6 x 5 at 16 bits.
    verdict = judge(readerFixture("gradient_16bit.ppm"));
    ASSERT_EQ(verdict.editor, "");
    EXPECT_EQ(verdict.gameWidth, 6);
    ASSERT_EQ(verdict.image.size(), QSize(6, 5));
    EXPECT_EQ(verdict.image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(verdict.image.pixel(5, 4), qRgba(0, 0, 255, 255));
}

// A partly transparent PSD pixel is freed of its white matte; a colour that lies below the matte (as no file saved
// against white has) is taken as 0 in the editor and the game alike, never converted out of a byte's range.
TEST(PictureReader, PsdColourBelowTheWhiteMatteIsTakenAsZero) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "matte.psd").string();
    {
        std::ofstream out(path, std::ios::binary);
        const unsigned char header[] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0,         // signature, version
                                        0,   4,   0,   0,   0, 1, 0, 0, 0, 2,               // 4 channels, 1 x 2
                                        0,   8,   0,   3,                                   // 8 bits, RGB
                                        0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // no sections, raw
        // One plane a channel: R, G, B, A of the two pixels.
        const unsigned char planes[] = {0, 10, 200, 20, 255, 30, 128, 255};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(planes), sizeof planes);
    }
    const Verdict verdict = judge(path);
    ASSERT_EQ(verdict.editor, "");
    EXPECT_EQ(verdict.game, "");
    ASSERT_EQ(verdict.image.size(), QSize(2, 1));
    const QRgb freed = verdict.image.pixel(0, 0);
    EXPECT_EQ(qRed(freed), 0);
    EXPECT_EQ(qGreen(freed), 145);  // 200 * 255 / 128 - 255 * (255 / 128 - 1)
    EXPECT_EQ(qAlpha(freed), 128);
    EXPECT_EQ(verdict.image.pixel(1, 0), qRgba(10, 20, 30, 255));
}

// A progressive JPEG cut short before its first scan sets no coefficient: it shows as mid grey every time, never as
// whatever the memory the decoder was given held before (here written over first).
TEST(PictureReader, ProgressiveJpegWithoutScansIsGreyEveryTime) {
    for (const int garbage : {0x11, 0xEE}) {
        std::vector<void*> blocks;
        for (size_t size = 16; size < 64 * 1024; size += 16) {
            blocks.push_back(std::malloc(size));
            std::memset(blocks.back(), garbage, size);
        }
        for (void* block : blocks) std::free(block);
        const Verdict verdict = judge(readerFixture("progressive_no_scan.jpg"));
        ASSERT_EQ(verdict.editor, "");
        ASSERT_EQ(verdict.image.size(), QSize(16, 16));
        EXPECT_EQ(verdict.image.pixel(0, 0), qRgb(128, 128, 128));
        EXPECT_EQ(verdict.image.pixel(15, 15), qRgb(128, 128, 128));
    }
}

// An HDR file that ends inside its second pixel: the missing bytes read as 0 (a black pixel), never as what the
// decoder held from the pixel before.
TEST(PictureReader, HdrPixelCutShortReadsItsMissingBytesAsZero) {
    const Verdict verdict = judge(readerFixture("hdr_pixel_cut_short.hdr"));
    ASSERT_EQ(verdict.editor, "");
    ASSERT_EQ(verdict.image.size(), QSize(2, 1));
    EXPECT_NE(verdict.image.pixel(0, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(verdict.image.pixel(1, 0), qRgba(0, 0, 0, 255));
}

// A paletted PNG whose pixel names a colour past its palette: that colour is opaque black, in the editor and the game
// alike, never what the decoder's memory held.
TEST(PictureReader, PngColourPastItsPaletteIsBlack) {
    const Verdict verdict = judge(readerFixture("png_index_beyond_palette.png"));
    ASSERT_EQ(verdict.editor, "");
    EXPECT_EQ(verdict.game, "");
    ASSERT_EQ(verdict.image.size(), QSize(2, 1));
    EXPECT_EQ(verdict.image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(verdict.image.pixel(1, 0), qRgba(0, 0, 0, 255));
}
