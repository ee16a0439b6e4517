// The launcher: hands its command line to the running main program, or starts it.
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return 0;
}
