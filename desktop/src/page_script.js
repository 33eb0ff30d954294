// Runs at the start of every main-frame document, before the page's own
// scripts. The window has no tabs, so pop-ups and new-tab links load in
// place, and the program needs a way to show the page a short message.
// Adds nothing to the page but window.open (replaced) and window.__tvToast.
(function () {
  'use strict';

  // A pop-up becomes a navigation of this window; the navigation policy then
  // decides about it like about any other. Nothing opens, so null is the
  // honest answer to the caller.
  window.open = function (address) {
    if (!address) {
      return null;
    }
    var target;
    try {
      target = new URL(address, location.href).href;
    } catch (unparsable) {
      return null;
    }
    location.href = target;
    return null;
  };

  // A link meant for a new tab loads in this window instead. The event goes
  // on to the page's own listeners: only the new tab is taken away.
  document.addEventListener('click', function (event) {
    var node = event.target;
    if (!node || typeof node.closest !== 'function') {
      return;
    }
    var link = node.closest('a[target="_blank"]');
    if (!link || link.hasAttribute('download')) {
      return;
    }
    // SVG links carry an object here, not an address; those stay with the engine.
    var href = link.href;
    if (typeof href !== 'string' || href === '') {
      return;
    }
    event.preventDefault();
    location.href = href;
  }, true);

  // One message box at the bottom of the page. A new message replaces the
  // one shown and gets the full five seconds of its own.
  window.__tvToast = function (text) {
    var box = document.getElementById('__tvt');
    if (!box) {
      box = document.createElement('div');
      box.id = '__tvt';
      box.style.cssText = 'position:fixed;z-index:2147483647;left:50%;bottom:28px;transform:translateX(-50%);max-width:90vw;padding:12px 20px;border-radius:14px;background:#14215C;color:#fff;font:600 15px Tajawal,Tahoma,sans-serif;box-shadow:0 10px 30px rgba(0,0,0,.35);direction:rtl;text-align:center';
      document.body.appendChild(box);
    }
    box.textContent = text;
    box.style.display = 'block';
    clearTimeout(box._t);
    box._t = setTimeout(function () {
      box.style.display = 'none';
    }, 5000);
  };
})();
