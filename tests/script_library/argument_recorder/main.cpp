// Appends its arguments, one per line, to the file that
// ZELVARO_RECORDED_ARGUMENTS names, then a line "--end--".
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QFile out(QString::fromLocal8Bit(qgetenv("ZELVARO_RECORDED_ARGUMENTS")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    QTextStream stream(&out);
    for (int i = 1; i < argc; ++i)
        stream << QString::fromLocal8Bit(argv[i]) << '\n';
    stream << "--end--\n";
    return 0;
}
