# The quote's folder: the names it is filed under and the window that files it.
target_sources(qv_quotes PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/QuoteFolderNames.h ${CMAKE_CURRENT_LIST_DIR}/QuoteFolderNames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteFolderDialog.h ${CMAKE_CURRENT_LIST_DIR}/QuoteFolderDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuoteFolderWindow.h ${CMAKE_CURRENT_LIST_DIR}/QuoteFolderWindow.cpp
)
