/*
 * Supplies the fixed wording of the help page and the contact line as plain strings, keeping no
 * state and never touching the window. The window's help and contact handlers fetch the text,
 * insert it into the emptied pane and mark the pane as a program page, so that Save leaves the
 * song alone. The strings hold no line breaks: the caller starts a new block after each one.
 */
#include "ui/help_pages.h"

// The list is built anew on each call, so changing a returned list affects no later call.
// Paragraphs and one-space spacers alternate, so a new paragraph needs its own spacer to keep the
// gap.
QStringList helpPageLines()
{
    // Each paragraph is one line that the pane wraps; the spaces between
    // sentences are doubled on purpose and line 7 ends with a space.
    return {
        QStringLiteral("This is a very simple application to allow musicians to display song lyrics while they are playing and keep their hands free by using a foot switch to turn the pages."),
        QStringLiteral(" "),
        QStringLiteral("There are no lyrics included with the app. so you have to hunt them down on the net.  When you get a bunch, save them to a text file (*.txt) and include that file in which-ever folder you have this app. in.  Go up to the \"Add to Library\" menu item and find your text file. That's it.  Your file should be displayed and included in the drop down box at the top so you can just click it next time."),
        QStringLiteral(" "),
        QStringLiteral("In order to use the foot-switch option, first you have to have a foot switch.  It is a no-brainer to build.  If you don't want to build it, send me money and I'll build it for you.  But... all you have to do is go to your local electronics store such as Radio Shack and ask the nice sales person for a female db9 connector to go to a COM port.  Buy some phone wire (20 ft.) and a normally open momentary contact switch.  Solder two different colored wires on one end of the phone wire to pins 2 & 3 respectively of the db9 connector.  Mount the momentary contact switch in whatever housing you won't mind stepping on, and then solder the other end of the wires you selected to the switch contacts.  Now when you step on the switch, pins 2&3 will be crossed and that is what we want."),
        QStringLiteral(" "),
        QStringLiteral("Connect your db9 connector to one of the COM ports at the back of your computer and then select \"Select COM Port\" from the menu.  Select the COM port you are using, if you pick the wrong one it will just give you an error message.  Select a text file from the drop down menu and try your switch. The pages should advance when you press on the foot switch. "),
        QStringLiteral(" "),
        QStringLiteral("The \"Switch Delay\" menu item lets you select the time interval before the app. will accept the next foot-switch command.  This keeps you from flipping too many pages all at once.")
    };
}

QString contactLine()
{
    // The literal ends with a space because the address is appended with nothing between them.
    // QLatin1String reads one byte per character, so the address must stay within Latin-1.
    return QStringLiteral("Questions? Comments? Naked Lady Pictures? Address to ") + QLatin1String(ContactAddress);
}
