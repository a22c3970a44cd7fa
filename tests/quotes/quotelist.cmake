# The quote list: its calls and texts without widgets, then the window offscreen on both
# engines.
qv_add_test(tst_quotecalls SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotecalls.cpp LIBS qv_quotes)
qv_add_test(tst_quoteswindow GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quoteswindow.cpp
            LIBS qv_quotes qv_server qv_app)
