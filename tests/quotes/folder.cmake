# The quote's folder: its names without widgets, then the window offscreen on both engines.
qv_add_test(tst_quotefoldernames SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotefoldernames.cpp
            LIBS qv_quotes)
qv_add_test(tst_quotefolderwindow GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_quotefolderwindow.cpp
            LIBS qv_quotes qv_server qv_app)
