#pragma once
// Walks an XML part token by token as its bytes arrive. Documents whose DTD
// declares entities are refused, so an entity bomb is never expanded, and so
// are elements nested deeper than MaxXmlDepth, runs of more than
// MaxXmlRunBytes without markup and start tags of more than MaxXmlAttributes
// attributes: the reader holds every open level and a whole run of text in
// memory, and compares each attribute of a tag with every one before it. No
// honest document needs so many.

#include <QByteArrayView>
#include <QString>
#include <QXmlStreamReader>

namespace xdoc2txt {

class ZipMembers;

// Told about elements and text; the element stack holds local names.
class XmlVisitor {
public:
    virtual ~XmlVisitor() = default;
    virtual void start(const QXmlStreamReader& r) = 0;
    virtual void end(QStringView name) = 0;
    virtual void characters(QStringView text) = 0;
};

inline constexpr int MaxXmlDepth = 10000;
inline constexpr qsizetype MaxXmlRunBytes = 32 << 20;
inline constexpr int MaxXmlAttributes = 256;

// Throw ReadError on malformed XML, a DTD with entity declarations, or past
// one of the limits above.
void WalkXml(QByteArrayView bytes, XmlVisitor& visitor);
void WalkXml(const ZipMembers& zip, const QString& member, XmlVisitor& visitor);

// The value of the attribute with local name Name, whatever its prefix.
QString Attribute(const QXmlStreamReader& r, QStringView name);

} // namespace xdoc2txt
