#pragma once
// Walks an XML part token by token as its bytes arrive. Documents whose DTD
// declares entities are refused, so an entity bomb is never expanded.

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

// Throw ReadError on malformed XML or a DTD with entity declarations.
void WalkXml(QByteArrayView bytes, XmlVisitor& visitor);
void WalkXml(const ZipMembers& zip, const QString& member, XmlVisitor& visitor);

// The value of the attribute with local name Name, whatever its prefix.
QString Attribute(const QXmlStreamReader& r, QStringView name);

} // namespace xdoc2txt
