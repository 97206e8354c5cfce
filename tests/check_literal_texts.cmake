# The translation tools find a text only where tr() or translate() is given
# it as a string literal: a text passed through a variable is never offered
# for translation. Fails on every such call in the given source folders.
#   cmake -DROOT=<repository> -DFOLDERS="client;gui;..." -P check_literal_texts.cmake
set(found)
foreach(folder IN LISTS FOLDERS)
    file(GLOB sources ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
    foreach(source IN LISTS sources)
        file(READ ${source} text)
        # tr( or translate("Context", followed by anything but a literal.
        string(REGEX MATCHALL "[^A-Za-z0-9_]tr\\([ \t\r\n]*[^\" \t\r\n)][^\n]*" calls "${text}")
        string(REGEX MATCHALL "[^A-Za-z0-9_]translate\\([ \t\r\n]*\"[^\"]*\"[ \t\r\n]*,[ \t\r\n]*[^\" \t\r\n][^\n]*"
               contexts "${text}")
        foreach(call IN LISTS calls contexts)
            file(RELATIVE_PATH name ${ROOT} ${source})
            string(STRIP "${call}" call)
            list(APPEND found "${name}: ${call}")
        endforeach()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n" report)
    message(FATAL_ERROR "texts translated through a variable, unseen by the translation tools:\n${report}")
endif()
