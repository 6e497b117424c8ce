# cmake -DSOURCE=dir -DSTAGE=dir -DFILES="a|b" -DVERSION=x.y -P StageManual.cmake
# Copies the manual's files into the staging folder, with the program's version where a page says
# @MEMORYBOOK_VERSION@. Help viewers read a CHM's text in the code page of its
# language (0x804: GBK), so the pages, the contents and the project are converted from UTF-8 to GBK and their charset
# says so; other files are copied as they are.
find_program(ICONV iconv REQUIRED)
string(REPLACE "|" ";" FILES "${FILES}")
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
foreach(name IN LISTS FILES)
  if(name MATCHES "\\.(html|hhc|hhp)$")
    file(READ ${SOURCE}/${name} text)
    string(REPLACE "charset=utf-8" "charset=gb2312" text "${text}")
    string(REPLACE "@MEMORYBOOK_VERSION@" "${VERSION}" text "${text}")
    file(WRITE ${STAGE}/${name}.utf8 "${text}")
    execute_process(COMMAND ${ICONV} -f UTF-8 -t GBK -o ${STAGE}/${name} ${STAGE}/${name}.utf8
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${name}: a character that GBK cannot hold")
    endif()
    file(REMOVE ${STAGE}/${name}.utf8)
  else()
    file(COPY ${SOURCE}/${name} DESTINATION ${STAGE})
  endif()
endforeach()
