#include "helpers/file_name.h"

qsizetype extensionDotOf(QStringView path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > path.lastIndexOf(u'/') ? dot : -1;
}

QStringView extensionOf(QStringView path)
{
    const qsizetype dot = extensionDotOf(path);
    return path.sliced(dot >= 0 ? dot + 1 : path.lastIndexOf(u'/') + 1);
}
