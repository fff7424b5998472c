// Starts the application and stops: what a program does before its first window.
#include "forms/Application.h"

int main(int argc, char** argv) {
    TApplication application;
    application.Initialize(argc, argv);
    return 0;
}
