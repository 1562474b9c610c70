# Takes the build folder out of the tag file: documentation that links to
# ours needs the pages, not where they were built.
# Expects TAGFILE and the folders to remove, FOLDERS (a list).
file(READ ${TAGFILE} tags)
foreach(folder IN LISTS FOLDERS)
    string(REPLACE "<path>${folder}/" "<path>" tags "${tags}")
endforeach()
file(WRITE ${TAGFILE} "${tags}")
