require ["fileinto", "reject"];

if header :contains ["From"] ["coyote"] {
   redirect "acm@example.edu";
} elsif header :contains "Subject" "$$$" {
   redirect "postmaster@example.edu";
} else {
   redirect "field@example.edu";
}

if header :contains "from" "coyote@desert.example.org" {
   reject "I am not taking mail from you, and I don't want
   your birdseed, either.";
}

if header :contains ["from"] "coyote" {
   fileinto "INBOX.harassment";
}

if size :under 1M { keep; } else { discard; }

if header :contains ["from"] ["idiot@example.edu"] {
   discard;
}
