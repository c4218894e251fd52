#pragma once
// Text of a legacy slide show: the text records of its "PowerPoint Document"
// stream, in the order they are stored; the masters' placeholder texts are left out.

#include <QByteArrayView>
#include <QString>

namespace xdoc2txt {

QString SlideShowText(QByteArrayView stream);

} // namespace xdoc2txt
