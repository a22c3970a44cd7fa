#include "PdfFinish.h"

#include <QCryptographicHash>

#include <algorithm>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace qv::report {

namespace {

// The index a stand-in image carries, or -1 when the image object is not one.
int standInIndex(QPDFObjectHandle image)
{
    QPDFObjectHandle dict = image.getDict();
    if (!dict.getKey("/Width").isInteger() || dict.getKey("/Width").getIntValue() != 3 ||
        !dict.getKey("/Height").isInteger() || dict.getKey("/Height").getIntValue() != 1)
        return -1;
    const std::shared_ptr<Buffer> data = image.getStreamData(qpdf_dl_generalized);
    // Three RGB pixels at 8 bits each give 9 bytes; generalized decoding undoes the compression
    // qpdf can remove, so this counts samples rather than stored bytes.
    if (data->getSize() != 9)
        return -1;
    const unsigned char *b = data->getBuffer();
    auto rgb = [b](int at) {
        return qRgb(b[at], b[at + 1], b[at + 2]);
    };
    if (rgb(0) != StandInMark || rgb(6) != StandInEnd)
        return -1;
    // The middle pixel holds the index as 24 bits with red highest: index 300 is drawn as (0, 1,
    // 44) and read back as 0 << 16 | 1 << 8 | 44 = 300.
    return (b[3] << 16) | (b[4] << 8) | b[5];
}

bool isSubsetName(const std::string &name) // "/ABCDEF+Name"
{
    // A tagged name is a slash, six capital letters, a plus and at least one more character, hence
    // the minimum length of 9 and the plus at position 7.
    if (name.size() < 9 || name[7] != '+')
        return false;
    return std::all_of(
        name.begin() + 1, name.begin() + 7, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Readers and PDF/A take an embedded subset by its tagged name; QPdfWriter tags only the
// font descriptor, so both font dictionaries get the same name.
void tagFontSubset(QPDFObjectHandle type0)
{
    QPDFObjectHandle descendants = type0.getKey("/DescendantFonts");
    if (!descendants.isArray() || descendants.getArrayNItems() < 1)
        return;
    QPDFObjectHandle cidFont = descendants.getArrayItem(0);
    QPDFObjectHandle descriptor = cidFont.getKey("/FontDescriptor");
    if (!descriptor.isDictionary() || !descriptor.getKey("/FontName").isName())
        return;
    std::string name = descriptor.getKey("/FontName").getName();
    if (!isSubsetName(name)) {
        // The tag is derived, not random: SHA-1 of the name plus the Type0 dictionary's text, with
        // each of the first six bytes reduced modulo 26 to a letter, so a byte of 200 gives 200 %
        // 26 = 18, the letter S. The same dictionary gets the same tag on every export.
        const QByteArray hash = QCryptographicHash::hash(
            QByteArray::fromStdString(name + type0.unparse()), QCryptographicHash::Sha1);
        std::string tag = "/";
        for (int i = 0; i < 6; ++i)
            tag += char('A' + uchar(hash[i]) % 26);
        name = tag + "+" + name.substr(1);
        descriptor.replaceKey("/FontName", QPDFObjectHandle::newName(name));
    }
    type0.replaceKey("/BaseFont", QPDFObjectHandle::newName(name));
    cidFont.replaceKey("/BaseFont", QPDFObjectHandle::newName(name));
}

} // namespace

bool finishPdf(const QByteArray &drawn,
               const std::vector<PdfImage> &prepared,
               QByteArray *out,
               QString *errorText)
{
    // qpdf throws on unreadable input and on write errors; the catch turns any of these into false
    // with the exception's text.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("report.pdf", drawn.constData(), size_t(drawn.size()));
        for (QPDFObjectHandle object : pdf.getAllObjects()) {
            if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Font") &&
                object.getKey("/Subtype").isNameAndEquals("/Type0")) {
                tagFontSubset(object);
                continue;
            }
            if (!object.isStream() ||
                !object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
                continue;
            const int index = standInIndex(object);
            if (index < 0 || size_t(index) >= prepared.size()) {
                // Nothing else draws pictures; an empty one would leave a PDF no reader opens.
                if (object.getRawStreamData()->getSize() == 0) {
                    *errorText = QStringLiteral("immagine vuota nel PDF");
                    return false;
                }
                continue;
            }
            const PdfImage &image = prepared[size_t(index)];
            if (!image.errorText.isEmpty() || image.data.isEmpty()) {
                *errorText = QStringLiteral("immagine non convertibile (%1)").arg(image.errorText);
                return false;
            }
            auto imageDict = [&](int components) {
                QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
                d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
                d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
                d.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
                d.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
                d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
                d.replaceKey(
                    "/ColorSpace",
                    QPDFObjectHandle::newName(components == 1 ? "/DeviceGray" : "/DeviceRGB"));
                return d;
            };
            QPDFObjectHandle dict = imageDict(image.components);
            if (!image.alpha.isEmpty()) {
                QPDFObjectHandle mask = pdf.newStream();
                mask.replaceDict(imageDict(1));
                mask.replaceStreamData(image.alpha.toStdString(),
                                       QPDFObjectHandle::newName("/FlateDecode"),
                                       QPDFObjectHandle::newNull());
                dict.replaceKey("/SMask", mask);
            }
            object.replaceDict(dict);
            // The data are stored already encoded, with the filter that decodes them and no decode
            // parameters: JPEG bytes as DCTDecode, zlib samples as FlateDecode.
            object.replaceStreamData(
                image.data.toStdString(),
                QPDFObjectHandle::newName(image.dct ? "/DCTDecode" : "/FlateDecode"),
                QPDFObjectHandle::newNull());
        }
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // Preserving stream data keeps qpdf from re-encoding the JPEG and zlib data just put in.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.setObjectStreamMode(qpdf_o_disable); // PDF/A-1 and 1.4 readers
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        *out = QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
        return true;
    } catch (const std::exception &e) {
        *errorText = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace qv::report
