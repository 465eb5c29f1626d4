<!DOCTYPE html>
<!#The entry page. The engine renders it for "index.htm" in the request's
language: "<!." markers become texts of the message catalogue and the
conditional markers switch the offline note on and off; the root names how
long a page may be silent before the controller locks it holds give way.
The script reads the whole string table from "strings.js" (read, never
run): in the page it would make every load of the page several hundred
kilobytes longer.>
<html lang="<!.StringMappings=LANG_CODE>" data-lock-silence-minutes="<!.StringMappings=STR_DYNAMIC_PAGE_SILENCE_MINUTES>" data-storage-lease-minutes="<!.StringMappings=STR_DYNAMIC_STORAGE_LEASE_MINUTES>">
<head>
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'">
<title>Zavo</title>
<link rel="stylesheet" href="css/zavo.css">
<link rel="icon" href="images/spacer12.gif">
<link rel="modulepreload" href="js/replies.js">
<link rel="modulepreload" href="js/model.js">
<link rel="modulepreload" href="js/engine.js">
<link rel="modulepreload" href="js/texts.js">
<link rel="modulepreload" href="js/tree.js">
<link rel="modulepreload" href="js/forms.js">
<link rel="modulepreload" href="js/bays.js">
<link rel="modulepreload" href="js/report.js">
<link rel="modulepreload" href="js/dom.js">
<link rel="modulepreload" href="js/units.js">
<script type="module" src="js/app.js"></script>
</head>
<body>
<a class="skip" href="#details"><!.UnformattedStringMappings=STR_DEVICE_INFO></a>
<header class="top">
  <h1 class="product">Zavo <span class="version"><!.StringMappings=STR_ZAVOTEK_VERSION></span></h1>
<!.IfDefined=ISOffline>
  <p class="mode"><!.UnformattedStringMappings=STR_OPERATION_MODE>offline</p>
<!.EndIf>
  <p id="session-status" class="session-status" role="status" aria-live="polite"></p>
  <p id="busy" class="busy-indicator" role="status"><span class="spinner" aria-hidden="true"></span><!.UnformattedStringMappings=STR_LOADING></p>
  <div class="tools">
    <button type="button" id="report"><!.UnformattedStringMappings=STR_DIAGNOSTICS></button>
    <button type="button" id="refresh"><!.UnformattedStringMappings=STR_REFRESH></button>
    <label class="language"><span class="visually-hidden"><!.UnformattedStringMappings=STR_LANGUAGE></span>
      <select id="language"></select></label>
  </div>
</header>
<div id="notice-row" class="notice-row"><p id="notice" class="notice" role="alert" hidden></p></div>
<div class="panes">
  <nav class="tree-pane" aria-label="<!.UnformattedStringMappings=STR_DEVICE_INFO>">
    <ul id="tree" class="tree" aria-label="<!.UnformattedStringMappings=STR_DEVICE_INFO>"></ul>
    <p class="loading"><!.UnformattedStringMappings=STR_LOADING></p>
  </nav>
  <main id="details" class="details" tabindex="-1"></main>
</div>
</body>
</html>
