/*
 * Supplies the site's single stylesheet and single browser script as fixed text, returned as byte
 * arrays that the exporter writes out as style.css and site.js. Nothing in either depends on the
 * book being exported. The stylesheet lays out every page, whether it is a static page or one
 * decrypted into a protected shell. The script has two parts that share nothing but the page. The
 * search part filters the portrait grid on every input event. The unlock part runs only when the
 * page has a form with id "unlock"; it derives a key from the password and then decrypts pages,
 * photos and messages that are loaded as script files.
 */
#include "core/web/WebAssets.h"

namespace mb::web {

// Returned as raw text. Class names and ids here must match what the exporter writes, such as
// header.site, ul.grid, .person, .profile, .pager and #unlock, and what the script toggles.
QByteArray siteStylesheet()
{
    // The [hidden] rule carries !important so that the script's hidden property also hides
    // elements given a display by an id or class rule, such as #unlock with display: grid. At
    // 48rem and wider, a profile puts the photo and the text side by side in a 2:3 grid, which the
    // exporter's image sizes hint of 28rem relies on. The .pager .all rule uses order: -1 to put
    // the group link first. Print output hides navigation, search, pager, media and the unlock
    // form.
    return QByteArrayLiteral(R"css(:root { --ink: #2b2b2b; --soft: #6b6b6b; --paper: #fbf8f3; --accent: #9c2f2f; }
* { box-sizing: border-box; }
[hidden] { display: none !important; }
html { -webkit-text-size-adjust: 100%; }
body { margin: 0; color: var(--ink); background: var(--paper); line-height: 1.6;
  font-family: "Noto Sans CJK SC", "PingFang SC", "Microsoft YaHei", "WenQuanYi Zen Hei", sans-serif; }
a { color: var(--accent); }
header.site { display: flex; flex-wrap: wrap; align-items: baseline; gap: .5rem 1.5rem; padding: .8rem 1rem;
  background: #fff; border-bottom: 1px solid #e5ded3; }
header.site .book { font-weight: bold; text-decoration: none; color: var(--ink); }
header.site nav { display: flex; flex-wrap: wrap; gap: .3rem 1rem; }
main { max-width: 72rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.6rem; margin: .5rem 0 1rem; }
h2 { font-size: 1.2rem; margin: 1.5rem 0 .5rem; }
.centred { text-align: center; }
.cover { text-align: center; padding: 2rem 0; }
.cover h1 { font-size: 2.2rem; }
.cover .sub { color: var(--soft); }
.cover img { max-width: 100%; height: auto; border-radius: 6px; }
.cover ul { list-style: none; padding: 0; display: flex; flex-wrap: wrap; justify-content: center; gap: .5rem 1.5rem; }
.search { margin: 0 0 1rem; }
.search input { width: 100%; max-width: 24rem; font-size: 1rem; padding: .5rem; }
ul.grid { list-style: none; padding: 0; margin: 0; display: grid; gap: 1rem;
  grid-template-columns: repeat(auto-fill, minmax(9rem, 1fr)); }
.person a { display: block; text-decoration: none; color: var(--ink); text-align: center; }
.person img, .person .nophoto { display: block; width: 100%; height: auto; aspect-ratio: 3 / 4; object-fit: cover;
  border-radius: 4px; background: #e9e3d9; }
.person .nophoto { display: flex; align-items: center; justify-content: center; font-size: 2.5rem; color: var(--soft); }
.person .name { display: block; margin-top: .3rem; }
.profile figure { margin: 0 0 1rem; }
.profile img { max-width: 100%; height: auto; border-radius: 6px; }
dl.details { display: grid; grid-template-columns: max-content 1fr; gap: .2rem 1rem; }
dl.details dt { color: var(--soft); }
dl.details dd { margin: 0; }
audio, video { max-width: 100%; }
.pager { display: flex; flex-wrap: wrap; gap: 1rem 2rem; margin-top: 2rem; }
.pager .all { order: -1; margin-right: auto; }
.corner { margin-bottom: 2rem; }
.corner img { max-width: 100%; height: auto; border-radius: 6px; }
.letters { display: flex; flex-wrap: wrap; gap: .3rem .8rem; }
ul.names { list-style: none; padding: 0; columns: 12rem; }
#unlock { max-width: 22rem; margin: 15vh auto; display: grid; gap: .6rem; }
#unlock input { font-size: 1rem; padding: .5rem; }
#unlock-error { color: var(--accent); }
@media (min-width: 48rem) {
  .profile { display: grid; grid-template-columns: minmax(0, 2fr) minmax(0, 3fr); gap: 0 2rem; }
  .profile h1, .profile .pager { grid-column: 1 / -1; }
  .profile .text { grid-column: 2; }
}
@media print {
  body { background: #fff; }
  header.site nav, .search, .pager, audio, video, #unlock { display: none !important; }
  a { color: inherit; text-decoration: none; }
  ul.grid { grid-template-columns: repeat(4, 1fr); }
  .person, .corner, figure { break-inside: avoid; }
}
)css");
}

// Search: normalize applies NFKC, lower-cases the text and drops whitespace and middle-dot
// separators. matches first looks for a plain substring of data-name; only a query made of a-z,
// digits and apostrophes goes on to spells, with the apostrophes removed. Because reach goes back
// to [0] before each syllable, a match may begin at any syllable. For example, "zhs" against
// "zhang san": "zhang" reaches 1 and 2, then "san" extends from 2 by one letter to 3, which equals
// the query length, so it matches.
QByteArray siteScript()
{
    // Each sealed item is decrypted with AES-GCM: the first 12 bytes are the IV, the rest is
    // ciphertext with a 128-bit tag, and the item's label is the additional data, so the tag only
    // checks against the same label. In bytesOfSealed, 5 characters make 2 pairs, 26 bits plus 6,
    // so 4 bytes. openBlob caches one promise per name. fill removes data-blob before loading so
    // an element is never filled twice. route accepts only lower-case letters, digits, "/" and
    // "-", else "index". A wrong password fails at the first decrypt, which clears the key and
    // shows the error.
    return QByteArrayLiteral(R"js((function () {
  'use strict';

  // The search keys follow the class directory: a name matches when it holds the typed text, or when the typed
  // letters spell consecutive syllables of its pinyin, each by a non-empty start of one of its readings.
  var apart = /[\s\u00b7\u2022\u2027\u2219\u22c5\u30fb]/g;
  function normalize(text) { return text.normalize('NFKC').toLowerCase().replace(apart, ''); }

  function spells(query, syllables) {
    var m = query.length;
    if (m === 0) return true;
    var reach = [0];
    var tokens = syllables.split(' ');
    for (var t = 0; t < tokens.length; t++) {
      if (tokens[t] === '') continue;
      var next = {};
      var readings = tokens[t].split('/');
      for (var r = 0; r < readings.length; r++) {
        var reading = readings[r];
        for (var i = 0; i < reach.length; i++) {
          var j = reach[i];
          var common = 0;
          while (common < reading.length && j + common < m && query.charAt(j + common) === reading.charAt(common))
            common++;
          for (var k = 1; k <= common; k++) next[j + k] = true;
        }
      }
      if (next[m]) return true;
      reach = [0];
      for (var key in next) reach.push(Number(key));
    }
    return false;
  }

  function matches(query, element) {
    if (query === '') return true;
    if ((element.getAttribute('data-name') || '').indexOf(query) >= 0) return true;
    if (!/^[a-z0-9']+$/.test(query)) return false;
    return spells(query.replace(/'/g, ''), element.getAttribute('data-keys') || '');
  }

  function filter(box) {
    var query = normalize(box.value);
    var shown = 0;
    var people = document.querySelectorAll('.person');
    for (var i = 0; i < people.length; i++) {
      var hit = matches(query, people[i]);
      people[i].hidden = !hit;
      if (hit) shown++;
    }
    var none = document.getElementById('no-match');
    if (none) none.hidden = shown !== 0;
  }

  document.addEventListener('input', function (event) {
    if (event.target && event.target.id === 'search') filter(event.target);
  });

  // A protected site: the page is a shell; its pages, photos and messages are sealed in classic scripts under
  // data/, which call mbSealed. The key lives in this page's memory only.
  var form = document.getElementById('unlock');
  if (!form) return;
  var key = null;
  var waiting = {};
  var urls = {};
  var content = document.getElementById('content');
  var error = document.getElementById('unlock-error');

  window.mbSealed = function (label, text) {
    var w = waiting[label];
    if (!w) return;
    delete waiting[label];
    w.resolve(text);
  };

  function bytesOf(text) {
    var raw = atob(text);
    var out = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  }

  // Sealed items come as text: 13 bits in two of 91 printable characters (not the quotes or the backslash), the
  // last 1..6 bits in one.
  var digit = new Int16Array(128).fill(-1);
  for (var c = 33, n = 0; c < 127; c++) if (c !== 34 && c !== 39 && c !== 92) digit[c] = n++;

  function bytesOfSealed(text) {
    var length = text.length, pairs = length >> 1;
    var out = new Uint8Array((pairs * 13 + (length & 1 ? 6 : 0)) >> 3);
    var bits = 0, have = 0, o = 0;
    for (var i = 0; i < 2 * pairs; i += 2) {
      bits |= (digit[text.charCodeAt(i)] + 91 * digit[text.charCodeAt(i + 1)]) << have;
      have += 13;
      while (have >= 8) { out[o++] = bits & 255; bits >>>= 8; have -= 8; }
    }
    if (length & 1 && o < out.length) out[o] = (bits | digit[text.charCodeAt(length - 1)] << have) & 255;
    return out;
  }

  function sealed(label, file) {
    return new Promise(function (resolve, reject) {
      waiting[label] = { resolve: resolve };
      var script = document.createElement('script');
      script.src = file;
      script.onload = function () { script.remove(); if (waiting[label]) { delete waiting[label]; reject(new Error(file)); } };
      script.onerror = function () { script.remove(); delete waiting[label]; reject(new Error(file)); };
      document.head.appendChild(script);
    });
  }

  function open(label, file) {
    return sealed(label, file).then(function (text) {
      var data = bytesOfSealed(text);
      return crypto.subtle.decrypt({ name: 'AES-GCM', iv: data.subarray(0, 12),
                                     additionalData: new TextEncoder().encode(label), tagLength: 128 },
                                   key, data.subarray(12));
    });
  }

  function openBlob(name, type) {
    if (!urls[name]) {
      urls[name] = open('blob:' + name, 'data/' + name + '.js').then(function (plain) {
        return URL.createObjectURL(new Blob([plain], { type: type }));
      });
    }
    return urls[name];
  }

  function fill(element) {
    var name = element.getAttribute('data-blob');
    element.removeAttribute('data-blob');
    openBlob(name, element.getAttribute('data-type') || 'image/jpeg').then(function (url) {
      element.src = url;
    }, function () {});
  }

  var watcher = 'IntersectionObserver' in window ? new IntersectionObserver(function (entries) {
    entries.forEach(function (entry) {
      if (entry.isIntersecting) { watcher.unobserve(entry.target); fill(entry.target); }
    });
  }, { rootMargin: '200px' }) : null;

  function route() {
    var r = decodeURIComponent(location.hash.replace(/^#/, ''));
    return /^[a-z0-9\/-]+$/.test(r) ? r : 'index';
  }

  function show() {
    var r = route();
    return open('page:' + r, 'data/' + r + '.js').then(function (plain) {
      content.innerHTML = new TextDecoder().decode(plain);
      window.scrollTo(0, 0);
      var items = content.querySelectorAll('[data-blob]');
      for (var i = 0; i < items.length; i++) {
        if (watcher && items[i].tagName === 'IMG') watcher.observe(items[i]);
        else fill(items[i]);
      }
      var box = document.getElementById('search');
      if (box && box.value) filter(box);
    });
  }

  form.addEventListener('submit', function (event) {
    event.preventDefault();
    error.hidden = true;
    var password = document.getElementById('password').value;
    var salt = bytesOf(form.getAttribute('data-salt'));
    var rounds = Number(form.getAttribute('data-rounds'));
    crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey'])
      .then(function (material) {
        return crypto.subtle.deriveKey({ name: 'PBKDF2', salt: salt, iterations: rounds, hash: 'SHA-256' },
                                       material, { name: 'AES-GCM', length: 256 }, false, ['decrypt']);
      })
      .then(function (derived) { key = derived; return show(); })
      .then(function () {
        form.hidden = true;
        document.body.dataset.unlocked = 'true';
        window.addEventListener('hashchange', show);
      }, function () {
        key = null;
        error.textContent = error.getAttribute('data-text');
        error.hidden = false;
      });
  });
})();
)js");
}

} // namespace mb::web
