# The sources of the two libraries, each file named once, paths relative to src/, sorted, one a
# line, each header beside its .cpp (AUTOMOC finds Q_OBJECT in the headers of the target).
#
# Where a new file goes:
# - orvak_core: everything without widgets (common, config, data, models, services, the helpers
#   and the platform adapters that need no Qt Widgets/PrintSupport).
#   Core may use Qt Core, Gui, Network, Concurrent, Multimedia and Sql, never Qt Widgets.
# - orvak_gui: app, layout, pages, widgets and the platform files that
#   show or print through Qt's widgets/print support.
# - A platform file for one system only goes into the matching *_UNIX_ or *_WINDOWS_ list.
# The check at the end stops the configure step when a file under src/ is in no list.
#
# The libraries are compiled in batches of files (ORVAK_UNITY_BUILD): a name in a file's anonymous
# namespace must not be declared differently in another file of the same library. Give such a
# helper a name of its own, or share it from a header.

set(ORVAK_CORE_SOURCES
  common/app_thread.cpp
  common/app_thread.h
  common/assets.cpp
  common/assets.h
  common/async.h
  common/clock.cpp
  common/clock.h
  common/diagnostics.cpp
  common/diagnostics.h
  common/errors.h
  common/heap_trim.cpp
  common/heap_trim.h
  common/json_text.cpp
  common/json_text.h
  common/log_file.cpp
  common/log_file.h
  common/serial_queue.cpp
  common/serial_queue.h
  common/startup_gate.cpp
  common/startup_gate.h
  config/app_config.cpp
  config/app_config.h
  config/data_paths.cpp
  config/data_paths.h
  config/poll_interval.cpp
  config/poll_interval.h
  data/api_client.cpp
  data/api_client.h
  data/my_http_overrides.cpp
  data/my_http_overrides.h
  data/reply_charset.cpp
  data/reply_charset.h
  data/result.h
  helpers/date_time.cpp
  helpers/date_time.h
  helpers/money.cpp
  helpers/money.h
  helpers/pdf_generator.cpp
  helpers/pdf_generator.h
  helpers/receipt_document.cpp
  helpers/receipt_document.h
  helpers/win_ansi_text.cpp
  helpers/win_ansi_text.h
  models/menu_item.cpp
  models/menu_item.h
  models/order_action.h
  models/order_model.cpp
  models/order_model.h
  models/remote_source.cpp
  models/remote_source.h
  models/settings_model.cpp
  models/settings_model.h
  models/station_settings_model.cpp
  models/station_settings_model.h
  models/time_span_model.cpp
  models/time_span_model.h
  platform/alert_player.h
  platform/audio_outputs.cpp
  platform/audio_outputs.h
  platform/crash_window.cpp
  platform/crash_window.h
  platform/data_folder_lock.cpp
  platform/data_folder_lock.h
  platform/escpos_address.cpp
  platform/escpos_address.h
  platform/escpos_commands.cpp
  platform/escpos_commands.h
  platform/escpos_link.cpp
  platform/escpos_link.h
  platform/folder_printing_service.cpp
  platform/folder_printing_service.h
  platform/login_item_registrar.h
  platform/media_alert_player.cpp
  platform/media_alert_player.h
  platform/network_watcher.cpp
  platform/network_watcher.h
  platform/print_worker.cpp
  platform/print_worker.h
  platform/printer_router.cpp
  platform/printer_router.h
  platform/printing_service.cpp
  platform/printing_service.h
  platform/run_key.h
  platform/run_key_login_item_registrar.cpp
  platform/run_key_login_item_registrar.h
  platform/single_instance.cpp
  platform/single_instance.h
  platform/threaded_alert_player.cpp
  platform/threaded_alert_player.h
  platform/win_spooler_states.cpp
  platform/win_spooler_states.h
  services/auth_service.cpp
  services/auth_service.h
  services/auto_acceptor.cpp
  services/auto_acceptor.h
  services/day_report.cpp
  services/day_report.h
  services/health_report.cpp
  services/health_report.h
  services/history_database.cpp
  services/history_database.h
  services/history_entry.cpp
  services/history_entry.h
  services/json_settings_file.cpp
  services/json_settings_file.h
  services/ledger_owners.cpp
  services/ledger_owners.h
  services/local_data_service.cpp
  services/local_data_service.h
  services/order_history.cpp
  services/order_history.h
  services/order_intake.cpp
  services/order_intake.h
  services/order_poller.cpp
  services/order_poller.h
  services/order_service.cpp
  services/order_service.h
  services/order_source.h
  services/print_tickets.cpp
  services/print_tickets.h
  services/printer_condition.cpp
  services/printer_condition.h
  services/printer_service.cpp
  services/printer_service.h
  services/setting_service.cpp
  services/setting_service.h
  services/source_login.cpp
  services/source_login.h
  services/station_health.cpp
  services/station_health.h
  services/station_services.h
  services/station_setting_service.cpp
  services/station_setting_service.h
  services/url_service.cpp
  services/url_service.h
)

# orvak_core on every system but Windows.
set(ORVAK_CORE_UNIX_SOURCES
  platform/cups_printing_service.cpp
  platform/cups_printing_service.h
  platform/station_supervisor.cpp
  platform/station_supervisor.h
)

set(ORVAK_GUI_SOURCES
  app/app_theme.cpp
  app/app_theme.h
  app/first_frame.cpp
  app/first_frame.h
  app/my_app.cpp
  app/my_app.h
  app/my_home_page.cpp
  app/my_home_page.h
  app/my_home_page_state.cpp
  app/my_home_page_state.h
  app/navigator.cpp
  app/navigator.h
  app/stall_probe.cpp
  app/stall_probe.h
  app/start_at_login.cpp
  app/start_at_login.h
  app/startup_options.cpp
  app/startup_options.h
  app/station_start.cpp
  app/station_start.h
  layout/health_lights.cpp
  layout/health_lights.h
  layout/main_layout.cpp
  layout/main_layout.h
  layout/side_bar.cpp
  layout/side_bar.h
  layout/side_bar_menu_item.cpp
  layout/side_bar_menu_item.h
  pages/orders/components/alert_banner.cpp
  pages/orders/components/alert_banner.h
  pages/orders/components/choose_time_dialog.cpp
  pages/orders/components/choose_time_dialog.h
  pages/orders/components/health_band.cpp
  pages/orders/components/health_band.h
  pages/orders/components/new_order_alert.cpp
  pages/orders/components/new_order_alert.h
  pages/orders/components/online_orders.cpp
  pages/orders/components/online_orders.h
  pages/orders/components/order_card.cpp
  pages/orders/components/order_card.h
  pages/orders/components/order_details.cpp
  pages/orders/components/order_details.h
  pages/orders/components/order_texts.cpp
  pages/orders/components/order_texts.h
  pages/orders/components/orders_style.h
  pages/orders/components/pulsing_ring.cpp
  pages/orders/components/pulsing_ring.h
  pages/orders/components/time_span_row.cpp
  pages/orders/components/time_span_row.h
  pages/orders/components/time_spans.cpp
  pages/orders/components/time_spans.h
  pages/orders/components/waiting_for_order.cpp
  pages/orders/components/waiting_for_order.h
  pages/orders/orders_page.cpp
  pages/orders/orders_page.h
  pages/orders/orders_page_state.cpp
  pages/orders/orders_page_state.h
  pages/reports/reports_page.cpp
  pages/reports/reports_page.h
  pages/reports/reports_page_state.cpp
  pages/reports/reports_page_state.h
  pages/settings/components/printer_settings.cpp
  pages/settings/components/printer_settings.h
  pages/settings/components/printer_settings_state.cpp
  pages/settings/components/printer_settings_state.h
  pages/settings/components/station_settings.cpp
  pages/settings/components/station_settings.h
  pages/settings/components/station_settings_state.cpp
  pages/settings/components/station_settings_state.h
  pages/settings/components/url_card.cpp
  pages/settings/components/url_card.h
  pages/settings/components/url_settings.cpp
  pages/settings/components/url_settings.h
  pages/settings/components/url_settings_state.cpp
  pages/settings/components/url_settings_state.h
  pages/settings/settings_page.cpp
  pages/settings/settings_page.h
  pages/settings/settings_page_state.cpp
  pages/settings/settings_page_state.h
  platform/default_printing_service.cpp
  platform/default_printing_service.h
  platform/escpos_printing_service.cpp
  platform/escpos_printing_service.h
  platform/login_item_registrar_factory.cpp
  platform/login_item_registrar_factory.h
  platform/pdf_pages.cpp
  platform/pdf_pages.h
  platform/qt_printing_service.cpp
  platform/qt_printing_service.h
  widgets/add_url.cpp
  widgets/add_url.h
  widgets/add_url_state.cpp
  widgets/add_url_state.h
  widgets/busy_button.cpp
  widgets/busy_button.h
  widgets/busy_indicator.cpp
  widgets/busy_indicator.h
  widgets/confirmation_dialog.cpp
  widgets/confirmation_dialog.h
  widgets/file_error_view.cpp
  widgets/file_error_view.h
  widgets/filled_button.cpp
  widgets/filled_button.h
  widgets/focus_ring.cpp
  widgets/focus_ring.h
  widgets/health_dot.cpp
  widgets/health_dot.h
  widgets/health_panel.cpp
  widgets/health_panel.h
  widgets/helper_functions.cpp
  widgets/helper_functions.h
  widgets/modal_dialog.cpp
  widgets/modal_dialog.h
  widgets/notice_dialog.cpp
  widgets/notice_dialog.h
  widgets/notice_sink.cpp
  widgets/notice_sink.h
  widgets/outlined_field.cpp
  widgets/outlined_field.h
  widgets/refresh_dialog.cpp
  widgets/refresh_dialog.h
  widgets/svg_icon.cpp
  widgets/svg_icon.h
  widgets/text_button.cpp
  widgets/text_button.h
  widgets/touch.cpp
  widgets/touch.h
  widgets/window_attention.cpp
  widgets/window_attention.h
)

# orvak_gui on every system but Windows.
set(ORVAK_GUI_UNIX_SOURCES
  platform/xdg_login_item_registrar.cpp
  platform/xdg_login_item_registrar.h
)

# orvak_gui on Windows (compiled elsewhere too, by orvak_windows_sources_check).
set(ORVAK_GUI_WINDOWS_SOURCES
  platform/win_login_item_registrar.cpp
  platform/win_login_item_registrar.h
  platform/win_spooler.cpp
  platform/win_spooler.h
)

set(ORVAK_SOURCE_LISTS ORVAK_CORE_SOURCES ORVAK_CORE_UNIX_SOURCES ORVAK_GUI_SOURCES
    ORVAK_GUI_UNIX_SOURCES ORVAK_GUI_WINDOWS_SOURCES)
foreach(list_name ${ORVAK_SOURCE_LISTS})
  list(TRANSFORM ${list_name} PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
endforeach()

# Every .cpp and .h under src/ (but main.cpp) must be in one of the lists above.
file(GLOB_RECURSE orvak_unlisted_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp
     ${CMAKE_CURRENT_LIST_DIR}/*.h)
list(REMOVE_ITEM orvak_unlisted_sources ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
foreach(list_name ${ORVAK_SOURCE_LISTS})
  list(REMOVE_ITEM orvak_unlisted_sources ${${list_name}})
endforeach()
if(orvak_unlisted_sources)
  list(JOIN orvak_unlisted_sources "\n  " orvak_unlisted_text)
  message(FATAL_ERROR "Not in any list of src/sources.cmake:\n  ${orvak_unlisted_text}")
endif()
