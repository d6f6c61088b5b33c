// The login's feedback, kept in the tab's session storage: the login page
// marks that it sent a login; the answer sends the browser on to the start
// page, whose load clears the mark, or back to the login page, which finds
// the mark still set and says that the login failed. A first visit, a
// logout and a reload after the message show nothing.
(function () {
  'use strict';
  var mark = 'qornAnmeldungGesendet';
  var storage = null;
  try {
    storage = window.sessionStorage;
  } catch (e) {
    return;  // no session storage (storage blocked): no feedback, the login still works
  }
  var form = document.getElementById('anmeldung');
  if (!form) {  // the start page: the login went through
    storage.removeItem(mark);
    return;
  }
  var message = document.getElementById('meldung');
  function showWhetherALoginCameBack() {
    if (storage.getItem(mark) === null) return;
    storage.removeItem(mark);
    message.hidden = false;
  }
  // pageshow also runs when the browser brings the page back from its cache.
  window.addEventListener('pageshow', showWhetherALoginCameBack);
  form.addEventListener('submit', function () {
    message.hidden = true;
    storage.setItem(mark, '1');
  });
})();
